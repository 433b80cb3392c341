/*
 * Verifies a minisign signature of a byte string against a public key, both given as file text.
 * Both files are split into non-empty lines, and their Base64 payloads are decoded and checked for
 * algorithm tag, length and matching 8-byte key id. libsodium then checks the data signature, and
 * separately the global signature over the signature and trusted comment. Ok is returned only
 * after both checks pass.
 */
#include "utils/shell/minisign.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

#include "utils/files/base64.h"

namespace vextral {

namespace {

constexpr std::size_t kKeyIdSize = 8;

// Splits on '\n', drops a trailing '\r' and skips empty lines, so CRLF files and blank lines keep
// the payload at index 1 and the trusted comment at index 2.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "<=" lets a last line without a newline be read; an empty text yields no lines.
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

}  // namespace

Status verify_minisign(std::string_view public_key_file, std::string_view signature_file,
                       std::string_view data) {
  if (sodium_init() < 0) return make_error("signature check unavailable");
  auto key_lines = lines_of(public_key_file);
  auto sig_lines = lines_of(signature_file);
  if (key_lines.size() < 2) return make_error("invalid update public key");
  if (sig_lines.size() < 4 || sig_lines[2].rfind("trusted comment: ", 0) != 0) {
    return make_error("invalid signature file");
  }
  auto key = base64_decode(key_lines[1]);
  // The decoded key must be a 2-byte "Ed" tag, an 8-byte key id and the Ed25519 public key.
  if (!key || key->size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES ||
      key->compare(0, 2, "Ed") != 0) {
    return make_error("invalid update public key");
  }
  auto sig = base64_decode(sig_lines[1]);
  if (!sig || sig->size() != 2 + kKeyIdSize + crypto_sign_BYTES)
    return make_error("invalid signature file");
  std::string algorithm = sig->substr(0, 2);
  // "Ed" signs the data itself; "ED" signs its 64-byte BLAKE2b hash, computed below with no key.
  if (algorithm != "Ed" && algorithm != "ED") return make_error("invalid signature file");
  // The key ids at offset 2 must match before any cryptographic check runs.
  if (sig->compare(2, kKeyIdSize, *key, 2, kKeyIdSize) != 0) {
    return make_error("signature made with another key");
  }
  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 2 + kKeyIdSize);
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 2 + kKeyIdSize);

  int verified;
  if (algorithm == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    verified = crypto_sign_verify_detached(signature, hash.data(), hash.size(), pk);
  } else {
    verified = crypto_sign_verify_detached(
        signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk);
  }
  if (verified != 0) return make_error("signature verification failed");

  // The trusted comment is signed together with the signature.
  std::string trusted = sig_lines[2].substr(std::strlen("trusted comment: "));
  auto global = base64_decode(sig_lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return make_error("invalid signature file");
  // The global signature covers the bare signature, without tag and key id, followed by the
  // trusted comment text, so altering the comment fails this second check.
  std::string signed_part = sig->substr(2 + kKeyIdSize) + trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()),
                                  signed_part.size(), pk) != 0) {
    return make_error("signature verification failed");
  }
  return ok_status();
}

}  // namespace vextral
