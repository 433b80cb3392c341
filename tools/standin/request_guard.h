// Checks the signed bodies the pages send to the cloud service: the `sign` over every member
// plus the shared secret, a time stamp no older than five minutes, and a nonce never seen before.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

enum class GuardVerdict { ok, bad_sign, stale, replayed };

class RequestGuard {
 public:
  static constexpr std::chrono::seconds kMaxAge{300};

  explicit RequestGuard(std::string secret) : secret_(std::move(secret)) {}

  GuardVerdict check(const nlohmann::json& body,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

 private:
  std::string secret_;
  std::mutex mutex_;
  std::map<std::string, long long> nonces_;  // nonce -> time stamp, kept while fresh
};

const char* verdict_text(GuardVerdict verdict);

}  // namespace standin
