// The shortcut port that the command tasks and facility calls use: it hands each call to the
// main loop, where GlobalShortcuts and its key grabber live, and waits a bounded time for the
// answer. A desktop that asks the user to confirm a shortcut may take longer than that; the
// command then rejects with kAwaitingDesktopText while the registration goes on (the shortcut
// works once confirmed, and is dropped again if the desktop declines).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "utils/app/global_shortcuts.h"
#include "utils/facilities/shell_ports.h"

namespace vextral {

inline constexpr const char* kAwaitingDesktopText =
    "the desktop has not confirmed the shortcut yet; it takes effect once confirmed";

class MainLoopShortcuts : public ShortcutPort {
 public:
  // Short enough that the few workers of the pool are not held up by a dialog on the screen.
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  explicit MainLoopShortcuts(std::unique_ptr<GlobalShortcuts> inner,
                             std::chrono::milliseconds wait = kDefaultWait);
  ~MainLoopShortcuts() override;

  Result<std::string> set_capture_shortcut(const std::string& shortcut) override;
  Result<std::string> set_toggle_window_visible_shortcut(const std::string& label,
                                                         const std::string& shortcut) override;
  Status unregister(const std::string& shortcut) override;
  bool is_registered(const std::string& shortcut) override;

 private:
  Result<std::string> await(std::function<void(ShortcutReply)> start);

  std::unique_ptr<GlobalShortcuts> inner_;
  std::chrono::milliseconds wait_;
};

}  // namespace vextral
