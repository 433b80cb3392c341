// The page <-> host bridge of one view (see docs/bridge.md): the "invoke" script message handler
// with reply, and host -> page events through window.__vextralEvent.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <nlohmann/json.hpp>

#include "utils/bridge/page_calls.h"

namespace vextral {

class DesktopShell;

// Registers the "invoke" handler on the view's content manager. Calls of the shell's own pages go
// to `calls` with the window's label as the caller.
void attach_bridge(WebKitUserContentManager* content, const std::string& label, DesktopShell& shell,
                   const PageCalls& calls);

// Calls window.__vextralEvent(name, payload) in the view (main thread). Pictures (screenshots,
// chosen files) are sent again until the page is there to take them, for up to a minute.
void send_event(WebKitWebView* view, const std::string& name, const nlohmann::json& payload);

}  // namespace vextral
