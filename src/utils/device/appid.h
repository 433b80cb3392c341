// The per-installation identifier kept in the data folder's "appid".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "utils/result.h"

namespace vextral {

struct AppContext;

// A version-1 UUID (lower-case, 36 characters) with `node` as its node field, or 6 random bytes
// (multicast bit set, as for any random node) when there is none.
Result<std::string> make_uuid_v1(const std::optional<std::array<std::uint8_t, 6>>& node);

// Reads "appid" unchanged; when it cannot be read, makes a new identifier and writes it.
Result<std::string> get_appid(const AppContext& app, const std::string& mac_address_hex);

}  // namespace vextral
