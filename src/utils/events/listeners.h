// Host-side event listeners: events delivered to the host itself (not to any window).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vextral {

class Listeners {
 public:
  using Handler = std::function<void(const std::optional<std::string>& payload)>;

  // Subscribes a handler to an event name; returns an id for unlisten.
  int listen(const std::string& event, Handler handler);
  void unlisten(int id);
  // Calls every handler of the event, in subscription order, on the calling thread.
  void emit(const std::string& event, const std::optional<std::string>& payload);

 private:
  struct Entry {
    int id;
    std::string event;
    Handler handler;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  int next_id_ = 1;
};

}  // namespace vextral
