// Text copies to the system clipboard. On X11, and on Wayland without wl-clipboard while one of
// our windows has focus, GTK owns the selection. On Wayland a client without keyboard focus may
// not set the selection (the automatic copy after a capture happens while the quick window is
// only just appearing, or never focused), so there every copy goes through wl-clipboard's
// `wl-copy`: it uses the compositor's data-control protocol where offered and keeps serving the
// text after we quit. The route is written to the log once.
#pragma once

#include <functional>
#include <string>

#include "utils/result.h"

namespace vextral {

// Main thread; returns at once. `done` runs once on the main loop: success only when the text
// was handed to the clipboard, otherwise an error text that says why. Copies are made one after
// another in the order asked for.
void write_clipboard_text(const std::string& text, std::function<void(Status)> done);

// How long wl-copy may take to take the selection (on a compositor without data-control it
// waits for keyboard focus, which may never come).
inline constexpr unsigned kWlCopyTimeOutSeconds = 5;

}  // namespace vextral
