// Checking of minisign signatures with libsodium (Ed25519; the "ED" form signs the BLAKE2b-512
// hash of the file). Both the signature and the trusted comment's global signature must verify.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <sodium.h>

#include "utils/result.h"

namespace vextral {

// The parts of a four-line signature file.
struct MinisignSignature {
  bool prehashed = true;  // "ED": the signature is over the BLAKE2b-512 hash of the data
  std::string key_id;     // 8 bytes
  std::string signature;  // 64 bytes over the data or its hash
  std::string trusted_comment;
  std::string global_signature;  // 64 bytes over signature + trusted comment
};

Result<MinisignSignature> parse_minisign_signature(std::string_view signature_file);

// The trusted comment is the key's: the global signature verifies and the key ids agree.
Status verify_trusted_comment(std::string_view public_key_file, const MinisignSignature& sig);

// The data signature verifies against the BLAKE2b-512 hash of the data (for "ED" signatures).
Status verify_prehashed(std::string_view public_key_file, const MinisignSignature& sig,
                        const std::array<unsigned char, crypto_generichash_BYTES_MAX>& hash);

// public_key_file: the two-line public-key file; signature_file: the four-line signature file.
// Ok when `data` is signed by that key, trusted comment included.
Status verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                       std::string_view data);

}  // namespace vextral
