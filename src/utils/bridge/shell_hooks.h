// What the command bodies need from the desktop shell (windows, tray, shortcuts). The shell
// implements it; tests use fakes. Every operation returns an error text instead of throwing.
// Methods may be called from worker threads, except show_login_window (main thread); the
// implementation marshals onto the GTK main loop itself.
#pragma once

#include <string>

#include "utils/result.h"

namespace vextral {

class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // Restore from minimised, show and focus the window with that label.
  virtual Status show_window(const std::string& label) = 0;
  // Open the login window (one at a time) or bring it forward.
  virtual Status show_login_window(const std::string& section, const std::string& service) = 0;
  // Starts the tray's busy animation thread. The caller has just set `processing` to "true"; the
  // thread reads it once per frame and ends by itself when it is "false" again.
  virtual Status start_tray_animation() = 0;
  virtual Status update_tray_locale(const std::string& locale) = 0;
  // Ok: the success text of the command; error: the shortcut facility's text.
  virtual Result<std::string> set_capture_shortcut(const std::string& shortcut) = 0;
  virtual Result<std::string> set_toggle_window_visible_shortcut(const std::string& label,
                                                                 const std::string& shortcut) = 0;
};

}  // namespace vextral
