/*
 * Builds signed request bodies. make_signature gathers the secret, a timestamp, a nonce, the
 * device entries and the caller's string and number members into one name-sorted map. It hashes
 * that map with compute_sign, then swaps the secret for the resulting sign and serialises the
 * rest. The secret affects the hash but never appears in the output.
 */
#include "utils/device/signature.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "utils/files/base64.h"
#include "utils/text.h"

namespace vextral {

// The std::map iterates in byte order of the names, so {"b":"x","a":"1"} hashes "a=1&b=x". Values
// go in as they are, without escaping.
std::string compute_sign(const std::map<std::string, std::string>& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text += '&';
    text.append(name).append("=").append(value);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  // SHA-256 gives len 32, hence 64 hex digits.
  return to_hex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

std::string make_nonce(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto since = now.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  // The part of the second in nanoseconds, 0 to 999999999, fits in 32 bits.
  auto nanos = static_cast<std::uint32_t>(duration_cast<nanoseconds>(since - secs).count());
  auto whole = static_cast<std::uint64_t>(secs.count());
  unsigned char raw[24];
  // Least significant byte first. The 24 raw bytes encode to exactly 32 Base64 characters, with no
  // padding.
  for (int i = 0; i < 4; ++i) raw[i] = static_cast<unsigned char>(nanos >> (8 * i));
  for (int i = 0; i < 8; ++i) raw[4 + i] = static_cast<unsigned char>(whole >> (8 * i));
  RAND_bytes(raw + 12, 12);
  return base64_encode(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

Result<std::string> make_signature(std::string_view json, const StringMap& device,
                                   std::string_view secret,
                                   std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  if (now.time_since_epoch().count() < 0) return make_error("Time went backwards");
  // The final argument false turns off exceptions, so bad input comes back as a discarded value.
  auto body = nlohmann::ordered_json::parse(json, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return make_error("json is not a JSON object");

  std::map<std::string, std::string> fields;
  fields["secret"] = std::string(secret);
  fields["timestamp"] = std::to_string(duration_cast<seconds>(now.time_since_epoch()).count());
  fields["nonce"] = make_nonce(now);
  // Order sets precedence: a device entry overrides secret, timestamp or nonce of the same name,
  // and the body overrides both.
  for (const auto& [k, v] : device) fields[k] = v;
  for (const auto& [name, value] : body.items()) {
    if (value.is_string())
      fields[name] = value.get<std::string>();
    else if (value.is_number())
      fields[name] = number_to_plain_text(value.get<double>());
  }
  std::string sign = compute_sign(fields);
  fields["sign"] = std::move(sign);
  // Removed only after hashing, so the sign covers the secret.
  fields.erase("secret");
  return nlohmann::json(fields).dump();
}

}  // namespace vextral
