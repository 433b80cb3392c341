// Standard Base64 (A-Z a-z 0-9 + /, "=" padding required, no white space or line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vextral {

std::string base64_encode(std::string_view bytes);
// Appends the encoding of `bytes` to `dest` without a temporary copy.
void base64_encode_append(std::string& dest, std::string_view bytes);
// Nothing when the text is not strict standard Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vextral
