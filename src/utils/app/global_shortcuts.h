// The global-shortcut facility: the host's own table of registered shortcuts over a key grabber
// (keybinder on X11, the GlobalShortcuts portal on Wayland). The table rejects a second
// registration of a shortcut, which the grabbers would accept and then fire twice.
// Main thread only: MainLoopShortcuts hands the calls of command tasks to the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "utils/result.h"

namespace vextral {

// The rejection when the desktop offers no way to grab keys (Wayland without the portal, or a
// portal that declines).
inline constexpr const char* kNoGrabberText =
    "global shortcuts are not available on this desktop: bind the command "
    "\"vextral-desktop --capture\" to a key in the desktop's keyboard settings";

using GrabDone = std::function<void(Status)>;

// A way of grabbing keys system-wide. Handlers and `done` run on the main thread.
class KeyGrabber {
 public:
  virtual ~KeyGrabber() = default;
  // `accelerator` as to_accelerator() makes it; `description` says what the key does, for desktops
  // that show it. `done` runs exactly once, maybe before grab() returns, with why the grab failed
  // or kNoGrabberText when the desktop grants no keys at all. A grabber destroyed first drops it.
  virtual void grab(const std::string& accelerator, const std::string& description,
                    std::function<void()> handler, GrabDone done) = 0;
  // Also for a grab whose `done` has not run yet.
  virtual void release(const std::string& accelerator) = 0;
};

struct ShortcutActions {
  std::function<void()> capture;                         // fire_screenshot_event
  std::function<void(const std::string& label)> toggle;  // hide when visible, else show
};

// The command's result text once the grab holds, or its rejection text.
using ShortcutReply = std::function<void(Result<std::string>)>;

class GlobalShortcuts {
 public:
  // `grabber` may be null: every registration then rejects with kNoGrabberText.
  GlobalShortcuts(std::unique_ptr<KeyGrabber> grabber, ShortcutActions actions);
  ~GlobalShortcuts();

  // `reply` runs once the grabber has answered (at once for keybinder, later for the portal).
  void set_capture_shortcut(const std::string& shortcut, ShortcutReply reply);
  void set_toggle_window_visible_shortcut(const std::string& label, const std::string& shortcut,
                                          ShortcutReply reply);
  Status unregister(const std::string& shortcut);
  // Also while the grabber has not answered yet: the text is taken.
  bool is_registered(const std::string& shortcut);

 private:
  struct Entry {
    std::string shortcut;  // as given
    std::uint64_t serial;  // tells a re-registration from the grab it replaced
  };
  void add(const std::string& shortcut, const std::string& description,
           std::function<void()> handler, const std::string& success, ShortcutReply reply);

  ShortcutActions actions_;
  std::map<std::string, Entry> registered_;  // accelerator -> entry
  std::uint64_t next_serial_ = 0;
  // Last, so that it goes first and drops its pending answers while the table still exists.
  std::unique_ptr<KeyGrabber> grabber_;
};

}  // namespace vextral
