// Accounts of the stand-in cloud service (a JSON file with salted PBKDF2 password hashes) and
// the tokens of signed-in users.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace standin {

struct Account {
  std::string username;
  std::string salt;
  std::string hash;
  int iterations = 0;
  nlohmann::json user;   // the public record handed to the pages
  bool limited = false;  // every ticket request is refused with reason "limited"
};

// The file: {"accounts": [{"username", "salt", "hash", "iterations", "user"?, "limited"?}]}.
vextral::Result<std::map<std::string, Account>> load_accounts(const std::string& path);

// An account entry for the file, with a fresh random salt.
nlohmann::json make_account_entry(const std::string& username, const std::string& password,
                                  int iterations = 100000);

class AccountStore {
 public:
  explicit AccountStore(std::map<std::string, Account> accounts);

  // A new token for a correct user name and password.
  std::optional<std::string> sign_in(const std::string& username, const std::string& password);
  std::optional<Account> account_of(const std::string& token) const;
  // False when the token was not signed in.
  bool sign_out(const std::string& token);

 private:
  std::map<std::string, Account> accounts_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> tokens_;  // token -> user name
};

}  // namespace standin
