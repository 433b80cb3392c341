// An IP address literal (version 4 or 6), compared by value, and a port number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral {

class IpAddress {
 public:
  // 0.0.0.0, every IPv4 interface.
  IpAddress() = default;
  // Dotted quad or IPv6 text; no host names, no zone suffix, no surrounding space.
  static std::optional<IpAddress> parse(std::string_view text);
  // The canonical text ("127.0.0.1", "::1").
  std::string to_string() const;
  bool is_v6() const { return v6_; }
  bool operator==(const IpAddress&) const = default;

 private:
  bool v6_ = false;
  std::array<std::uint8_t, 16> bytes_{};
};

// A port number: one to five decimal digits, at most 65535; nothing else, not even white space.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace vextral
