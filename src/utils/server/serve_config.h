// The upload service's three settings, read from settings.json with their fallbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "utils/server/ip_address.h"

namespace vextral {

struct AppContext;

inline constexpr std::uint64_t kDefaultServePort = 8888;

struct ServeConfig {
  bool enable = false;                     // "should_serve_local" is true
  std::uint64_t port = kDefaultServePort;  // "serve_local_port" when a non-negative integer
  std::string addr_text = "0.0.0.0";       // "serve_local_addr" trimmed, when a string
  IpAddress addr;                          // addr_text parsed, 0.0.0.0 when not an IP literal
};

// From the text of the settings file: empty text counts as "{}", text that is not JSON as null.
ServeConfig parse_serve_config(std::string_view settings_text);
// Reads settings.json of the application (an unreadable file counts as "{}") and logs what it
// read and what will be used.
ServeConfig read_serve_config(const AppContext& app);

// A settings value as a port: the value when it is a non-negative integer, else 8888.
std::uint64_t port_from_value(const nlohmann::json& value);
// A settings value as an address: a string trimmed and parsed, else 0.0.0.0.
IpAddress addr_from_value(const nlohmann::json& value);

}  // namespace vextral
