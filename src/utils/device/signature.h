// Signing of request bodies for the vendor's cloud service.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "states/string_map_state.h"
#include "utils/result.h"
#include "utils/text.h"

namespace vextral {

// SHA-256 (64 lower-case hex digits) of "name=value" pairs in byte order of the names, joined by
// "&". `fields` includes the secret.
std::string compute_sign(const std::map<std::string, std::string>& fields);

// 32 characters of Base64 over sub-second nanoseconds (4 bytes LE), seconds (8 bytes LE) and 12
// secure random bytes.
std::string make_nonce(std::chrono::system_clock::time_point now);

// The signed body as compact JSON: device entries, timestamp, nonce, the caller's string and
// number members (overriding), and sign. Error when `json` is not the text of a JSON object.
Result<std::string> make_signature(
    std::string_view json, const StringMap& device, std::string_view secret,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace vextral
