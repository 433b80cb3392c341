// Whether a screen capture will deliver the screen's content on this desktop.
#pragma once

#include <functional>

#include "utils/app/portal_probe.h"
#include "utils/capture/capture_command.h"

namespace vextral {

// X11: a pixel of the root window can be read. Wayland: a Screenshot portal answers on the
// session bus, a capture tool that works on this compositor is installed (grim with slurp on
// wlroots compositors), or VEXTRAL_SCREENSHOT_CMD names a tool of the user's choice. Never fails:
// every failure answers false. The portal is asked through `portal`, so that the main loop never
// waits: `done` runs at once when no bus call is needed, else on the main loop once the bus has
// answered (a portal that does not answer within two seconds counts as none). Main thread.
void check_capture_permission(ScreenshotPortalProbe& portal, std::function<void(bool)> done);

// GDK runs on an X11 display of an X11 session (not XWayland under a Wayland session).
bool x11_session();

// Which capture tools can work here: an X11 session, and a Wayland compositor that offers
// wlroots' screencopy (asked once per process, from GDK's own connection).
CaptureSession capture_session();

}  // namespace vextral
