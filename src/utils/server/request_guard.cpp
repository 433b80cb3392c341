/*
 * Splits a Host header into a name and an optional port. Only IP literals are accepted, with IPv6
 * bracketed and IPv4 not, or localhost with an optional trailing dot. Any Origin header refuses
 * the request.
 */
#include "utils/server/request_guard.h"

#include <string>

#include "utils/server/ip_address.h"
#include "utils/text.h"

namespace vextral {
namespace {

// The host part of a Host header: "[v6]" or "[v6]:port", "name" or "name:port".
std::optional<std::string_view> host_part(std::string_view host, bool& bracketed) {
  bracketed = false;
  if (!host.empty() && host.front() == '[') {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = host.substr(close + 1);
    // After "]" only nothing or ":port" may follow: "[::1]:8888" gives "::1", while "[::1]x" or
    // "[::1]:" is refused.
    if (!rest.empty() && (rest.front() != ':' || !parse_port(rest.substr(1)))) return std::nullopt;
    bracketed = true;
    return host.substr(1, close - 1);
  }
  // Unbracketed text with a colon must have a valid port after its first colon, so a bare "::1" is
  // refused here, because ":1" is no port.
  std::size_t colon = host.find(':');
  if (colon == std::string_view::npos) return host;
  if (!parse_port(host.substr(colon + 1))) return std::nullopt;
  return host.substr(0, colon);
}

}  // namespace

bool allowed_caller(std::optional<std::string_view> host, std::optional<std::string_view> origin) {
  if (origin) return false;
  if (!host) return true;  // HTTP/1.0 programs may send none; browsers always do
  bool bracketed = false;
  // Trimming before the split means spaces around the header value do not cause a refusal.
  const std::string trimmed = trim(*host);
  auto name = host_part(trimmed, bracketed);
  if (!name || name->empty()) return false;
  auto ip = IpAddress::parse(*name);
  if (ip) return ip->is_v6() == bracketed;
  if (bracketed) return false;
  std::string lower = to_lower(*name);
  return lower == "localhost" || lower == "localhost.";
}

}  // namespace vextral
