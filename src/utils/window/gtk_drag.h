// Window moves started from a page's drag regions. The page decides what is a drag region; the
// host remembers the view's last button press and hands the move to the window manager with it
// (GDK moves the window itself where the window manager offers no move), and performs the
// desktop's title-bar double-click action.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "utils/result.h"

namespace vextral {

// Remembers every button press of the view (main thread, once per view).
void track_button_presses(WebKitWebView* view);

// Starts the move of `window` while the primary button is still held from the last press on
// `view`; false when it was released before the page's call arrived (nothing happens then).
Result<bool> begin_window_move(GtkWindow* window, WebKitWebView* view);

// Does what a double click on a title bar does on this desktop (GTK's gtk-titlebar-double-click:
// toggle-maximize, minimize, lower, menu or none). Returns the action taken, "none" when the
// setting names none or it does not apply (maximising a window that cannot be resized).
Result<std::string> title_bar_action(GtkWindow* window, WebKitWebView* view);

}  // namespace vextral
