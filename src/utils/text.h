// Small text helpers used across the host.
#pragma once

#include <string>
#include <string_view>

namespace vextral {

// Removes surrounding white space (ASCII and Unicode white space as the host sees it in system
// and settings texts).
std::string trim(std::string_view text);
std::string to_lower(std::string_view text);
// Lower-case hexadecimal, two digits per byte.
std::string to_hex(std::string_view bytes);

}  // namespace vextral
