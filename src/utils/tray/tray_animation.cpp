/*
 * Animates the tray on one worker thread at a time: start bumps generation_ under mutex_, wakes
 * and joins the previous thread, then launches run with the new generation. run checks GlobalState
 * before every frame and stops once it is superseded or closing_ is set.
 */
#include "utils/tray/tray_animation.h"

#include <spdlog/spdlog.h>

namespace vextral {

TrayAnimation::TrayAnimation(GlobalState& global, TrayIconSink& sink,
                             std::chrono::milliseconds frame)
    : global_(global), sink_(sink), frame_(frame) {}

TrayAnimation::~TrayAnimation() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  // Holding start_mutex_ lets a start() that is in progress finish first, so the thread it made is
  // joined too.
  std::lock_guard<std::mutex> lock(start_mutex_);
  if (thread_.joinable()) thread_.join();
}

void TrayAnimation::start() {
  std::lock_guard<std::mutex> start_lock(start_mutex_);
  unsigned generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
    generation = ++generation_;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, generation] { run(generation); });
}

bool TrayAnimation::superseded(unsigned generation) {
  return closing_ || generation != generation_;
}

void TrayAnimation::run(unsigned generation) {
  int index = 0;
  for (;;) {
    bool idle = global_.with([](StringMap& m) { return m["processing"] == "false"; });
    if (idle) {
      if (auto shown = sink_.show_normal(); !shown) spdlog::error("tray icon: {}", shown.error());
      // The last icon change this thread makes has been handed to the main loop.
      spdlog::info("tray animation over");
      return;
    }
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // This is true only when superseded; a timeout goes on to the next frame.
      if (wake_.wait_for(lock, frame_, [&] { return superseded(generation); })) return;
    }
    if (auto shown = sink_.show_frame(index); !shown) {
      spdlog::error("tray icon: {}", shown.error());
      return;
    }
    // Wraps after the last frame: 29 becomes 0.
    index = (index + 1) % kTrayFrameCount;
  }
}

}  // namespace vextral
