// Whether the desktop portal's Screenshot interface answers on the session bus, asked without
// ever blocking the main loop. A yes is kept until the portal's bus name changes owner (the
// portal ended or was restarted); a no is asked again next time, since a portal may be started
// or installed meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace vextral {

class ScreenshotPortalProbe {
 public:
  using Done = std::function<void(bool available)>;

  ScreenshotPortalProbe();
  ~ScreenshotPortalProbe();  // answers still on their way are dropped

  ScreenshotPortalProbe(const ScreenshotPortalProbe&) = delete;
  ScreenshotPortalProbe& operator=(const ScreenshotPortalProbe&) = delete;

  // The kept answer, if any.
  std::optional<bool> known() const;

  // Runs `done` at once when the answer is kept, otherwise on the calling thread's main context
  // once the bus answers (after at most two seconds; a bus that does not answer is a no).
  void query(Done done);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vextral
