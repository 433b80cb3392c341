// Whether a screenshot can be taken on this desktop: on X11 the display can be read; on Wayland a
// Screenshot portal must be reachable on the session bus.
#pragma once

namespace vextral {

bool screen_capture_allowed();

}  // namespace vextral
