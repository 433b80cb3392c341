// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), where
// Wayland desktops offer them. libportal 0.6 (Debian 12) has no API for this interface, so this is
// a small GDBus layer of our own.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "utils/app/global_shortcuts.h"

namespace vextral {

struct PortalGrabberOptions {
  std::string bus_address;  // empty: the session bus
  // A portal that leaves a request unanswered this long (a dialog nobody answers) declines it.
  std::chrono::seconds answer_timeout{120};
};

// Main thread (the thread-default main context of the caller runs every callback). Starts asking
// the portal at once, without blocking; grabs made before it answered wait for it. Without the
// portal's GlobalShortcuts interface every grab answers kNoGrabberText.
std::unique_ptr<KeyGrabber> make_portal_key_grabber(PortalGrabberOptions options = {});

}  // namespace vextral
