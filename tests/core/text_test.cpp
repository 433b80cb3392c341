#include "utils/text.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(trim("\t\n "), "");
  EXPECT_EQ(trim("x"), "x");
}

}  // namespace
}  // namespace vextral
