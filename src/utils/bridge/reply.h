// The answer of a page call. `Reply` settles one call: ok resolves the page's promise with the JSON
// value, error rejects it with the error text; it may be called from any thread. `reply_once`
// makes sure a call is settled exactly once, whatever its handler does: the first answer is
// delivered, later ones are dropped, and a call whose every copy of the reply goes without an
// answer is settled with an error, so that no page promise waits for ever.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

using Reply = std::function<void(Result<nlohmann::json>)>;

inline constexpr const char* kCallEndedWithoutAnswer = "the call ended without an answer";

class ReplyOnce {
 public:
  using Deliver = std::function<void(Result<nlohmann::json>)>;

  explicit ReplyOnce(Deliver deliver) : deliver_(std::move(deliver)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() {
    if (!settled_.exchange(true)) deliver_(make_error(kCallEndedWithoutAnswer));
  }

  // Delivers the first answer; false (and nothing delivered) for any later one.
  bool settle(Result<nlohmann::json> result) {
    if (settled_.exchange(true)) return false;
    deliver_(std::move(result));
    return true;
  }

 private:
  Deliver deliver_;
  std::atomic<bool> settled_{false};
};

// A Reply whose copies share one ReplyOnce around `deliver`.
inline Reply reply_once(ReplyOnce::Deliver deliver) {
  auto once = std::make_shared<ReplyOnce>(std::move(deliver));
  return [once](Result<nlohmann::json> result) { once->settle(std::move(result)); };
}

}  // namespace vextral
