/*
 * Turns the settings file text into a ServeConfig. Empty text counts as "{}", and text that is not
 * a JSON object leaves every field at its default. Otherwise each key falls back on its own when
 * it is missing or of the wrong type.
 */
#include "utils/server/serve_config.h"

#include <spdlog/spdlog.h>

#include "states/app_context.h"
#include "utils/files/files.h"
#include "utils/text.h"

namespace vextral {

using json = nlohmann::json;

std::uint64_t port_from_value(const json& value) {
  // Both unsigned and non-negative signed integers count, so 9000 yields 9000 whichever way it was
  // stored. Floats such as 80.5, strings and negative numbers give 8888. Values above 65535 pass
  // through unchanged here, and Server::launch later keeps only their low 16 bits.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return kDefaultServePort;
}

IpAddress addr_from_value(const json& value) {
  if (!value.is_string()) return IpAddress{};
  return IpAddress::parse(trim(value.get_ref<const std::string&>())).value_or(IpAddress{});
}

ServeConfig parse_serve_config(std::string_view settings_text) {
  std::string text = trim(settings_text);
  if (text.empty()) text = "{}";
  // With exceptions off, bad JSON becomes a discarded value instead of throwing, and the object
  // check below then returns the defaults.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  ServeConfig c;
  if (!doc.is_object()) return c;  // also when the text was not JSON
  auto member = [&doc](const char* key) {
    auto it = doc.find(key);
    return it == doc.end() ? json() : *it;
  };
  // Comparing with true accepts only a JSON boolean true, so 1 or "true" leave the service off.
  c.enable = member("should_serve_local") == true;
  c.port = port_from_value(member("serve_local_port"));
  json addr = member("serve_local_addr");
  if (addr.is_string()) c.addr_text = trim(addr.get_ref<const std::string&>());
  // A string that is no IP literal stays in addr_text as written, while addr falls back to
  // 0.0.0.0.
  c.addr = IpAddress::parse(c.addr_text).value_or(IpAddress{});
  return c;
}

ServeConfig read_serve_config(const AppContext& app) {
  auto text = read_file(resolve_app_file("settings.json", app));
  ServeConfig c = parse_serve_config(text ? *text : std::string());
  // Two lines are logged because the address as written and the address in use can differ.
  spdlog::info("serve local settings: enable {}, port {}, addr {}", c.enable, c.port, c.addr_text);
  spdlog::info("serve local in use: enable {}, port {}, addr {}", c.enable, c.port,
               c.addr.to_string());
  return c;
}

}  // namespace vextral
