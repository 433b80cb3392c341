// The key grabber this desktop offers: keybinder on an X11 session, otherwise the GlobalShortcuts
// portal where the desktop offers it. Where neither works the shortcut commands tell the user to
// bind `vextral-desktop --capture` themselves.
#pragma once

#include <memory>

#include "utils/app/global_shortcuts.h"

namespace vextral {

// Main thread, after gtk_init.
std::unique_ptr<KeyGrabber> make_key_grabber();

}  // namespace vextral
