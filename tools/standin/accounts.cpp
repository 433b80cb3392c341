/*
 * Loads accounts from a JSON file into a map keyed by user name and makes new entries with a
 * random salt and a PBKDF2 hash. AccountStore checks a password by recomputing PBKDF2 with the
 * account's salt and iteration count, comparing the result in constant time. On success it hands
 * out a random token. accounts_ never changes after construction, so only the token map is locked.
 */
#include "accounts.h"

#include <fstream>

#include "crypto.h"

namespace standin {

vextral::Result<std::map<std::string, Account>> load_accounts(const std::string& path) {
  std::ifstream in(path);
  if (!in) return vextral::make_error("cannot read accounts file " + path);
  // The non-throwing parse marks bad JSON as discarded instead of raising.
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("accounts") ||
      !doc["accounts"].is_array()) {
    return vextral::make_error("accounts file must be {\"accounts\": [...]}");
  }
  std::map<std::string, Account> accounts;
  for (const auto& entry : doc["accounts"]) {
    Account a;
    // at() and get() throw on a missing or mistyped field, and the error is returned. One bad
    // entry fails the whole file.
    try {
      a.username = entry.at("username").get<std::string>();
      a.salt = entry.at("salt").get<std::string>();
      a.hash = entry.at("hash").get<std::string>();
      a.iterations = entry.at("iterations").get<int>();
    } catch (const nlohmann::json::exception& e) {
      return vextral::make_error(std::string("bad account entry: ") + e.what());
    }
    if (a.iterations < 1) return vextral::make_error("bad iterations for " + a.username);
    // Without "user", the public record defaults to {"username": name}.
    a.user = entry.value("user", nlohmann::json{{"username", a.username}});
    a.limited = entry.value("limited", false);
    // A repeated user name replaces the earlier entry.
    accounts[a.username] = std::move(a);
  }
  return accounts;
}

nlohmann::json make_account_entry(const std::string& username, const std::string& password,
                                  int iterations) {
  const std::string salt = random_hex(16);
  return {{"username", username},
          {"salt", salt},
          {"hash", pbkdf2_hex(password, salt, iterations)},
          {"iterations", iterations},
          {"user", {{"username", username}}}};
}

AccountStore::AccountStore(std::map<std::string, Account> accounts)
    : accounts_(std::move(accounts)) {}

std::optional<std::string> AccountStore::sign_in(const std::string& username,
                                                 const std::string& password) {
  const auto it = accounts_.find(username);
  // An unknown user and a wrong password give the same empty result.
  if (it == accounts_.end()) return std::nullopt;
  const Account& a = it->second;
  if (!equal_constant_time(pbkdf2_hex(password, a.salt, a.iterations), a.hash)) {
    return std::nullopt;
  }
  // The password check runs outside the lock, so slow hashing does not block other token lookups.
  std::string token = random_hex(24);
  std::lock_guard lock(mutex_);
  tokens_[token] = username;
  return token;
}

std::optional<Account> AccountStore::account_of(const std::string& token) const {
  std::string username;
  {
    std::lock_guard lock(mutex_);
    const auto it = tokens_.find(token);
    if (it == tokens_.end()) return std::nullopt;
    username = it->second;
  }
  // The name is copied out so the lock is released early. at() finds it, since tokens are only
  // ever made for names in accounts_.
  return accounts_.at(username);
}

bool AccountStore::sign_out(const std::string& token) {
  std::lock_guard lock(mutex_);
  return tokens_.erase(token) > 0;
}

}  // namespace standin
