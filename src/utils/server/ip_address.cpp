/*
 * Converts between address text and binary form with the system's inet_pton and inet_ntop. It
 * tries IPv4 first and then IPv6 in the same 16-byte array, and it reads port numbers with
 * from_chars.
 */
#include "utils/server/ip_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace vextral {

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  std::string s(text);  // inet_pton needs a terminated string
  if (s.find('\0') != std::string::npos) return std::nullopt;
  IpAddress a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes_.data()) == 1) return a;
  a.v6_ = true;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes_.data()) == 1) return a;
  return std::nullopt;
}

std::string IpAddress::to_string() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6_ ? AF_INET6 : AF_INET, bytes_.data(), buf, sizeof buf);
  return buf;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Six or more characters can never be at most 65535, so long digit runs are refused before
  // conversion. from_chars also refuses a sign or a space, so "+80" fails.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace vextral
