/*
 * Keeps event handlers keyed by event name under one mutex. listen hands out increasing ids that
 * unlisten uses to remove entries, and emit calls copies of the matching handlers on the calling
 * thread.
 */
#include "utils/events/listeners.h"

#include <algorithm>

namespace vextral {

int Listeners::listen(const std::string& event, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({next_id_, event, std::move(handler)});
  return next_id_++;
}

void Listeners::unlisten(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void Listeners::emit(const std::string& event, const std::optional<std::string>& payload) {
  std::vector<Handler> handlers;
  {
    // Copy out so that a handler may listen or unlisten without deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : entries_)
      if (e.event == event) handlers.push_back(e.handler);
  }
  for (const auto& h : handlers) h(payload);
}

}  // namespace vextral
