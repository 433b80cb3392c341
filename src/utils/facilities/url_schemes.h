// Which addresses leave the host: the HTTP facility fetches web addresses only, and links that a
// page opens go to the desktop's handler only when they are web or mail addresses (never file:,
// app: or a custom scheme that would start another program).
#pragma once

#include <string_view>

namespace vextral {

inline bool is_web_url(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

inline bool is_openable_url(std::string_view url) {
  return is_web_url(url) || url.starts_with("mailto:");
}

}  // namespace vextral
