// Checking of minisign signatures with libsodium (Ed25519; the "ED" form signs the BLAKE2b-512
// hash of the file). Both the signature and the trusted comment's global signature must verify.
#pragma once

#include <string>
#include <string_view>

#include "utils/result.h"

namespace vextral {

// public_key_file: the two-line public-key file; signature_file: the four-line signature file.
// Ok when `data` is signed by that key.
Status verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                       std::string_view data);

}  // namespace vextral
