/*
 * Byte-level text helpers: ASCII-only trimming and lower-casing, hexadecimal, plain decimal
 * numbers, and UTF-8 decoding and encoding. The UTF-8 pair is meant for round trips through code
 * points, for example when checking characters with is_han.
 */
#include "utils/text.h"

#include <charconv>
#include <system_error>

namespace vextral {
namespace {

// Not std::isspace: it follows the C locale, which GTK sets from the environment, and in a
// single-byte locale it may take a byte of a UTF-8 character for white space.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// Returns a view into the caller's text, so it must not outlive that text; trim copies it.
std::string_view trim_view(std::string_view t) {
  while (!t.empty() && is_ascii_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_ascii_space(t.back())) t.remove_suffix(1);
  return t;
}

std::string trim(std::string_view text) {
  return std::string(trim_view(text));
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble then low nibble. Example: byte 0xAB gives "ab".
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string number_to_plain_text(double value) {
  // Fixed notation with the shortest precision that round-trips (1e21 has 22 digits, the largest
  // doubles about 310).
  char buf[400];
  // With no precision given, to_chars picks the shortest digits that read back exactly. Example:
  // 0.1 gives "0.1", not 0.1000000000000000055.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // Falls back to "0" if the buffer were too small.
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// Written here: the standard library's converters are deprecated.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes: 110xxxxx one, 1110xxxx two, 11110xxx
    // three. A continuation byte or 0xF8 and above gives -1.
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xe  ? 2
                : (c >> 3) == 0x1e ? 3
                                   : -1;
    // An invalid lead byte, or a sequence that runs past the end, is dropped one byte at a time.
    if (extra < 0 || i + extra >= text.size()) {
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for one, two or three extra bytes.
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, "é".
    char32_t cp = extra == 0 ? c : (c & (0x3f >> extra));
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xc0) != 0x80) valid = false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // On a bad continuation byte only the lead byte is skipped, so the next byte is read again as
    // a possible lead.
    i += valid ? extra + 1 : 1;
    if (valid) out.push_back(cp);
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      // Three bytes below 0x10000. Example: 0x4E2D gives E4 B8 AD.
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

bool is_han(char32_t c) {
  auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
  return in(0x3400, 0x4DBF) || in(0x4E00, 0x9FFF) || in(0xF900, 0xFAFF) || in(0x20000, 0x3134F);
}

}  // namespace vextral
