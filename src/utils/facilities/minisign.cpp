/*
 * Checks minisign signatures: the key and signature files are split into non-empty lines, their
 * Base64 fields are decoded and checked for size and algorithm tag, and libsodium verifies first
 * the data signature, over the data or its BLAKE2b hash, then the global signature over the
 * signature and trusted comment. verify_minisign runs these steps in order; verify_prehashed and
 * verify_trusted_comment let a caller supply a hash it computed itself. Each verifying entry
 * re-reads the key and requires its key id to match the signature's.
 */
#include "utils/facilities/minisign.h"

#include <cstring>
#include <vector>

#include "utils/files/base64.h"

namespace vextral {

namespace {

constexpr std::size_t kKeyIdSize = 8;
constexpr const char* kTrustedPrefix = "trusted comment: ";

// Splits on '\n', drops a trailing '\r' and skips empty lines, so indexes count non-empty lines:
// "a\r\n\nb" gives ["a", "b"]. Running to start == size keeps a last line that has no newline.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

struct PublicKey {
  std::string key_id;
  std::string key;  // crypto_sign_PUBLICKEYBYTES
};

// The second line must decode to 42 bytes: "Ed", an 8-byte key id and the 32-byte Ed25519 key.
// sodium_init returns below 0 only on failure, so repeated calls pass.
Result<PublicKey> read_public_key(std::string_view public_key_file) {
  if (sodium_init() < 0) return make_error("signature check unavailable");
  auto lines = lines_of(public_key_file);
  if (lines.size() < 2) return make_error("invalid update public key");
  auto key = base64_decode(lines[1]);
  if (!key || key->size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES ||
      key->compare(0, 2, "Ed") != 0) {
    return make_error("invalid update public key");
  }
  return PublicKey{key->substr(2, kKeyIdSize), key->substr(2 + kKeyIdSize)};
}

// libsodium reads crypto_sign_BYTES from signature and crypto_sign_PUBLICKEYBYTES from key; the
// parsing functions fix both sizes.
bool verifies(const std::string& signature, std::string_view message, const std::string& key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// A key whose id differs from the signature's is refused before any verification.
Result<PublicKey> key_for(std::string_view public_key_file, const MinisignSignature& sig) {
  auto key = read_public_key(public_key_file);
  if (!key) return key;
  if (key->key_id != sig.key_id) return make_error("signature made with another key");
  return key;
}

}  // namespace

Result<MinisignSignature> parse_minisign_signature(std::string_view signature_file) {
  auto lines = lines_of(signature_file);
  if (lines.size() < 4 || lines[2].rfind(kTrustedPrefix, 0) != 0)
    return make_error("invalid signature file");
  auto sig = base64_decode(lines[1]);
  // A 2-byte algorithm, an 8-byte key id and a 64-byte signature make 74 bytes.
  if (!sig || sig->size() != 2 + kKeyIdSize + crypto_sign_BYTES)
    return make_error("invalid signature file");
  std::string algorithm = sig->substr(0, 2);
  // "Ed" signs the data itself, "ED" its hash.
  if (algorithm != "Ed" && algorithm != "ED") return make_error("invalid signature file");
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return make_error("invalid signature file");
  MinisignSignature out;
  out.prehashed = algorithm == "ED";
  out.key_id = sig->substr(2, kKeyIdSize);
  out.signature = sig->substr(2 + kKeyIdSize);
  out.trusted_comment = lines[2].substr(std::strlen(kTrustedPrefix));
  out.global_signature = std::move(*global);
  return out;
}

Status verify_trusted_comment(std::string_view public_key_file, const MinisignSignature& sig) {
  auto key = key_for(public_key_file, sig);
  if (!key) return make_error(key.error());
  // The trusted comment is signed together with the signature.
  if (!verifies(sig.global_signature, sig.signature + sig.trusted_comment, key->key))
    return make_error("signature verification failed");
  return ok_status();
}

Status verify_prehashed(std::string_view public_key_file, const MinisignSignature& sig,
                        const std::array<unsigned char, crypto_generichash_BYTES_MAX>& hash) {
  auto key = key_for(public_key_file, sig);
  if (!key) return make_error(key.error());
  // A signature over the data itself cannot be checked against a hash, so "Ed" signatures are
  // refused here.
  if (!sig.prehashed) return make_error("invalid signature file");
  std::string_view digest(reinterpret_cast<const char*>(hash.data()), hash.size());
  if (!verifies(sig.signature, digest, key->key))
    return make_error("signature verification failed");
  return verify_trusted_comment(public_key_file, sig);
}

Status verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                       std::string_view data) {
  // Read first so a bad key is reported before a malformed signature.
  auto key = read_public_key(public_key_file);
  if (!key) return make_error(key.error());
  auto sig = parse_minisign_signature(signature_file);
  if (!sig) return make_error(sig.error());
  if (sig->prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    // The whole data is hashed with unkeyed BLAKE2b into 64 bytes, the digest an "ED" signature
    // covers.
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    return verify_prehashed(public_key_file, *sig, hash);
  }
  auto checked = key_for(public_key_file, *sig);
  if (!checked) return make_error(checked.error());
  // For "Ed" the signature is checked over the data bytes directly.
  if (!verifies(sig->signature, data, checked->key))
    return make_error("signature verification failed");
  return verify_trusted_comment(public_key_file, *sig);
}

}  // namespace vextral
