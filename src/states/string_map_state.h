// A text-to-text map behind one lock. Every access runs one operation while holding the lock and
// releases it when the operation ends (also on failure), so callers never nest locks.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace vextral {

using StringMap = std::map<std::string, std::string>;

class StringMapState {
 public:
  StringMapState() = default;
  explicit StringMapState(StringMap initial) : map_(std::move(initial)) {}

  template <typename Op>
  auto with(Op&& op) {
    std::lock_guard<std::mutex> lock(mutex_);
    return op(map_);
  }

  StringMap snapshot() {
    return with([](const StringMap& m) { return m; });
  }

 private:
  std::mutex mutex_;
  StringMap map_;
};

}  // namespace vextral
