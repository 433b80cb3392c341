// The tray and the global shortcuts as the desktop shell sees them; DesktopIntegration hands them
// to the shell at start-up. Before that, the shell answers their operations with a clear error
// text.
#pragma once

#include <string>

#include "utils/result.h"

namespace vextral {

class TrayPort {
 public:
  virtual ~TrayPort() = default;
  virtual Status start_animation() = 0;
  virtual Status update_locale(const std::string& locale) = 0;
};

class ShortcutPort {
 public:
  virtual ~ShortcutPort() = default;
  virtual Result<std::string> set_capture_shortcut(const std::string& shortcut) = 0;
  virtual Result<std::string> set_toggle_window_visible_shortcut(const std::string& label,
                                                                 const std::string& shortcut) = 0;
  virtual Status unregister(const std::string& shortcut) = 0;
  virtual bool is_registered(const std::string& shortcut) = 0;
};

inline constexpr const char* kNoTrayText = "the tray is not available";
inline constexpr const char* kNoShortcutsText = "global shortcuts are not available";

}  // namespace vextral
