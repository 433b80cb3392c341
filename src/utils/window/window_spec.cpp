/*
 * Keeps a fixed table of the five window specs and looks one up by label with a linear scan,
 * returning a pointer into that static table, which stays valid for the whole program, or null. It
 * also builds the login route by percent-encoding both query values.
 */
#include "utils/window/window_spec.h"

#include <array>

namespace vextral {

namespace {
constexpr std::array<WindowSpec, 5> kWindows{{
    {"main", "/", "Tessaly", 950, 650, 950, 650, true, true, true, true},
    {"quick", "/quick", "Tessaly", 850, 620, 0, 0, true, true, true, false},
    {"settings", "/settings", "Settings", 800, 500, 800, 500, false, false, true, false},
    {"permissions", "/permissions", "Screen recording permission required", 800, 760, 800, 760,
     false, false, false, false},
    {"login", "/login", "Tessaly", 700, 490, 700, 490, false, false, false, false},
}};
}  // namespace

const WindowSpec* find_window_spec(std::string_view label) {
  for (const auto& spec : kWindows) {
    if (label == spec.label) return &spec;
  }
  return nullptr;
}

std::string url_query_escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Only ASCII letters, digits and "-_.~" pass through; a space becomes "%20", and each byte of
    // a multi-byte UTF-8 character is encoded on its own.
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // c is unsigned char, so c >> 4 and c & 15 are each 0..15: byte 0xC3 gives 'C' then '3'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string login_path(std::string_view section, std::string_view service) {
  return "/login?section=" + url_query_escape(section) + "&service=" + url_query_escape(service);
}

}  // namespace vextral
