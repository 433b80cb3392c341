/*
 * Tests the parsing helpers the server relies on: reading the three serve settings out of a
 * settings text, with a fallback for each key on its own, comparing parsed IP addresses by value,
 * and strict parsing of decimal port numbers.
 */
#include "utils/server/serve_config.h"

#include <gtest/gtest.h>

#include <optional>

#include "utils/server/ip_address.h"

namespace vextral {
namespace {

// A bad value for one key leaves the other keys intact, as the "::1" row shows, while text that is
// empty, not JSON or not an object gives all three defaults; surrounding spaces in an address are
// trimmed, but a scoped address or a leading zero in a dotted quad falls back to 0.0.0.0.
TEST(ServeConfig, FallsBackPerKey) {
  struct Case {
    const char* settings;
    bool enable;
    std::uint64_t port;
    const char* addr;
  };
  const Case cases[] = {
      {"", false, 8888, "0.0.0.0"},
      {"  not json", false, 8888, "0.0.0.0"},
      {"[1,2]", false, 8888, "0.0.0.0"},
      {R"({"should_serve_local":true,"serve_local_port":9000,"serve_local_addr":" 127.0.0.1 "})",
       true, 9000, "127.0.0.1"},
      {R"({"should_serve_local":"true","serve_local_port":"9000","serve_local_addr":"localhost"})",
       false, 8888, "0.0.0.0"},
      {R"({"serve_local_port":-1,"serve_local_addr":"::1"})", false, 8888, "::1"},
      {R"({"serve_local_port":9000.0,"serve_local_addr":"fe80::1%eth0"})", false, 8888, "0.0.0.0"},
      {R"({"serve_local_port":70000,"serve_local_addr":"01.2.3.4"})", false, 70000, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    ServeConfig got = parse_serve_config(c.settings);
    EXPECT_EQ(got.enable, c.enable) << c.settings;
    EXPECT_EQ(got.port, c.port) << c.settings;
    EXPECT_EQ(got.addr.to_string(), c.addr) << c.settings;
  }
}

TEST(ServeConfig, IpAddressesCompareByValue) {
  EXPECT_EQ(IpAddress::parse("::0001"), IpAddress::parse("::1"));
  EXPECT_NE(IpAddress::parse("::"), IpAddress::parse("0.0.0.0"));
  EXPECT_EQ(IpAddress::parse("0.0.0.0"), IpAddress{});
  // A view carrying an embedded NUL after a valid address must fail, so the parser reads the whole
  // view rather than stopping at the NUL.
  EXPECT_FALSE(IpAddress::parse(std::string_view("127.0.0.1\0x", 11)));
}

// One parser for --port, the stand-in's ports and the port of a Host header.
TEST(ServeConfig, PortNumbers) {
  // The rows accept up to five digits, leading zeros included, and refuse a sixth character, a
  // sign or surrounding space.
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"8888", 8888}, {"0", 0},       {"65535", 65535},   {"00080", 80}, {"", {}},
      {"65536", {}},  {"-1", {}},     {"+80", {}},        {" 80", {}},   {"80 ", {}},
      {"8o", {}},     {"000080", {}}, {"4294967376", {}},  // 2^32 + 80 must not wrap round to 80
  };
  for (const auto& c : cases) EXPECT_EQ(parse_port(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace vextral
