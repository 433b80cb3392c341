// What the custom scheme answers for a request path, decided without GTK so that it can be tested.
#pragma once

#include <string>
#include <string_view>

namespace vextral {

// The content security policy every page runs under.
extern const char* const kPageContentSecurityPolicy;

// Media type of an asset by its file extension ("application/octet-stream" when unknown).
std::string asset_content_type(std::string_view path);

// A request path that names no embedded file: paths whose last segment has an extension are
// missing assets (404); every other path is a history-mode route and answers index.html.
bool is_route_path(std::string_view path);

}  // namespace vextral
