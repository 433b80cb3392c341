// The global-shortcut facility: the host's own table of registered shortcuts over a key grabber
// (keybinder on X11, the GlobalShortcuts portal on Wayland). The table rejects a second
// registration of a shortcut, which the grabbers would accept and then fire twice.
// Main thread only; the shell's port adapter hands calls from command tasks to the main loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "utils/result.h"
#include "utils/shell/shell_ports.h"

namespace vextral {

// A way of grabbing keys system-wide. Handlers run on the main thread.
class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  // `accelerator` as to_accelerator() makes it. Error: why the grab failed.
  virtual Status grab(const std::string& accelerator, std::function<void()> handler) = 0;
  virtual void release(const std::string& accelerator) = 0;
};

// The rejection when the desktop offers no way to grab keys (Wayland without the portal).
inline constexpr const char* kNoGrabberText =
    "global shortcuts are not available on this desktop: bind the command "
    "\"vextral-desktop --capture\" to a key in the desktop's keyboard settings";

struct ShortcutActions {
  std::function<void()> capture;                         // fire_screenshot_event
  std::function<void(const std::string& label)> toggle;  // hide when visible, else show
};

class GlobalShortcuts : public ShortcutPort {
 public:
  // `grabber` may be null: every registration then rejects with kNoGrabberText.
  GlobalShortcuts(std::unique_ptr<KeyGrabber> grabber, ShortcutActions actions);

  Result<std::string> set_capture_shortcut(const std::string& shortcut) override;
  Result<std::string> set_toggle_window_visible_shortcut(const std::string& label,
                                                         const std::string& shortcut) override;
  Status unregister(const std::string& shortcut) override;
  bool is_registered(const std::string& shortcut) override;

 private:
  Status add(const std::string& shortcut, std::function<void()> handler);

  std::unique_ptr<KeyGrabber> grabber_;
  ShortcutActions actions_;
  std::map<std::string, std::string> registered_;  // accelerator -> shortcut text as given
};

}  // namespace vextral
