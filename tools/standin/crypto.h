// Hashes, HMACs, Base64, random text and password hashing for the stand-in services (OpenSSL).
#pragma once

#include <string>
#include <string_view>

#include "utils/files/base64.h"
#include "utils/text.h"

namespace standin {

std::string sha256_raw(std::string_view data);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256_raw(std::string_view key, std::string_view data);
// The host's lower-case hex and standard Base64 encoder.
using vextral::base64_encode;
using vextral::to_hex;
// Empty result for text that is not Base64 (line breaks and spaces are skipped, as some clients
// send them).
std::string base64_decode(std::string_view text);
// `bytes` secure random bytes as lower-case hex.
std::string random_hex(std::size_t bytes);
// Comparison whose time does not depend on where the texts differ.
bool equal_constant_time(std::string_view a, std::string_view b);
// PBKDF2-HMAC-SHA256, 32 bytes, as hex.
std::string pbkdf2_hex(std::string_view password, std::string_view salt, int iterations);

}  // namespace standin
