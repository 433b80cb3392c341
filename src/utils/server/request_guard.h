// Which callers the upload service answers. A web page in a browser can reach a service on the
// user's machine: by a cross-site form POST (the browser adds an Origin header) or by pointing a
// host name of its own at 127.0.0.1 (DNS rebinding; the browser then sends that name as Host).
// Programs that use the service send neither.
#pragma once

#include <optional>
#include <string_view>

namespace vextral {

// True when a request with these headers may be served: no Origin header, and a Host that is
// absent, an IP address literal or "localhost" (with or without a port).
bool allowed_caller(std::optional<std::string_view> host, std::optional<std::string_view> origin);

inline constexpr std::string_view kRefusedCaller =
    "requests from web pages are not accepted: use the IP address of this machine";

}  // namespace vextral
