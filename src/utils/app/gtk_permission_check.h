// Whether a screen capture will deliver the screen's content on this desktop.
#pragma once

namespace vextral {

// X11: a pixel of the root window can be read. Wayland: a Screenshot portal answers on the
// session bus, or VEXTRAL_SCREENSHOT_CMD names a tool of the user's choice. Never fails: every
// failure answers false. Main thread (it may wait up to two seconds for the portal).
bool check_capture_permission();

// GDK runs on an X11 display of an X11 session (not XWayland under a Wayland session).
bool x11_session();

// The Screenshot portal answers on the session bus (two-second time-out).
bool screenshot_portal_available();

}  // namespace vextral
