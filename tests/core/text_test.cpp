#include "utils/text.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>

namespace vextral {
namespace {

// High bytes must not turn negative on the way to a digit; the high nibble comes first.
TEST(Text, HexOfBytes) {
  struct Case {
    std::string bytes;
    std::string hex;
  } cases[] = {
      {"", ""},       {std::string("\x00", 1), "00"}, {"\x0f\xf0", "0ff0"}, {"\x80\xff", "80ff"},
      {"Az", "417a"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_hex(c.bytes), c.hex) << c.hex;
}

TEST(Text, TrimRemovesSurroundingWhiteSpaceOnly) {
  EXPECT_EQ(trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(trim("\t\n\f\v "), "");
  EXPECT_EQ(trim("x"), "x");
  // A no-break space (C2 A0) and a full-width space (E3 80 80) are text, not bytes to strip: a
  // trim byte by byte would cut them in half.
  EXPECT_EQ(trim("\xc2\xa0x\xe3\x80\x80 "), "\xc2\xa0x\xe3\x80\x80");
  EXPECT_EQ(to_lower("ÄB-c\xc3\x84"), "Äb-c\xc3\x84");
}

TEST(Text, Utf8DropsWhatIsNotUtf8AndRoundTrips) {
  struct Case {
    std::string text;
    std::u32string points;
  } cases[] = {
      {"a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", U"a\u00e9\u4e2d\U0001F600"},
      {"\xff"
       "a"
       "\x80",
       U"a"},               // stray bytes
      {"a\xe4\xb8", U"a"},  // a sequence cut short at the end
      {"\xe4"
       "b"
       "\xad",
       U"b"},  // a lead byte without its continuation
      {"", U""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8(c.text), c.points) << c.text;
  const std::string mixed = "x\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
  EXPECT_EQ(encode_utf8(decode_utf8(mixed)), mixed);
}

TEST(Text, HanIdeographsAndTheirNeighbours) {
  // Both ends of every block, the extensions past B (rare names in Chinese text) and the
  // scripts written beside Han that must not count as Han.
  const char32_t han[] = {0x3400, 0x4DBF, 0x4E00,  0x4E2D,  0x9FFF,
                          0xF900, 0xFAFF, 0x20000, 0x2A700, 0x3134F};
  const char32_t other[] = {0x33FF, 0x4DC0, 0xA000, 0x3002,  0x3042,
                            0x30AB, 0xAC00, 0xFF01, 0x31350, U'A'};
  for (char32_t c : han) EXPECT_TRUE(is_han(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : other) EXPECT_FALSE(is_han(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace vextral
