// The tray's busy animation: a thread of its own shows the 30 frames in turn, one every 50 ms,
// while `processing` in GlobalState is not "false", then puts the normal icon back and ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "states/global_state.h"
#include "utils/result.h"

namespace vextral {

inline constexpr int kTrayFrameCount = 30;

// Icon changes asked for by the animation thread; the tray hands them to the main loop.
class TrayIconSink {
 public:
  virtual ~TrayIconSink() = default;
  virtual Status show_frame(int index) = 0;  // 0 .. kTrayFrameCount - 1, in colour
  virtual Status show_normal() = 0;
};

class TrayAnimation {
 public:
  TrayAnimation(GlobalState& global, TrayIconSink& sink,
                std::chrono::milliseconds frame = std::chrono::milliseconds(50));
  ~TrayAnimation();  // ends a running animation without touching the icon
  TrayAnimation(const TrayAnimation&) = delete;
  TrayAnimation& operator=(const TrayAnimation&) = delete;

  // Starts the animation thread. The caller has just set `processing` to "true". A thread still
  // running from an earlier start (stopped and restarted within one frame) is told to end
  // without touching the icon and joined first, so at most one thread animates.
  void start();

 private:
  void run(unsigned generation);
  bool superseded(unsigned generation);  // under mutex_

  GlobalState& global_;
  TrayIconSink& sink_;
  std::chrono::milliseconds frame_;
  std::mutex mutex_;
  std::condition_variable wake_;
  unsigned generation_ = 0;
  bool closing_ = false;
  std::mutex start_mutex_;  // serialises start() calls, which join the previous thread
  std::thread thread_;
};

}  // namespace vextral
