// Small text helpers shared by the host, the engine `ocr` and the tools (library vextral_common).
#pragma once

#include <string>
#include <string_view>

namespace vextral {

// Removes surrounding ASCII white space (space, tab, line breaks, form feed, vertical tab). The
// texts trimmed are settings, JSON, HTTP headers and system files, whose white space is ASCII;
// bytes of multi-byte UTF-8 characters are never touched, whatever the locale.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);
// ASCII letters to lower case; other bytes (UTF-8 included) stay as they are.
std::string to_lower(std::string_view text);
// Lower-case hexadecimal, two digits per byte.
std::string to_hex(std::string_view bytes);

// A number as the shortest decimal text that reads back to the same double, never in exponent
// form (1e21 gives a 1 and 21 zeros).
std::string number_to_plain_text(double value);

// Code points of UTF-8 text and back. Decoding drops invalid sequences (a stray byte, a sequence
// cut short) rather than repairing them.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// A Han ideograph: the unified ideographs, their extensions A to G and the compatibility
// ideographs. Not kana, hangul or punctuation.
bool is_han(char32_t c);

}  // namespace vextral
