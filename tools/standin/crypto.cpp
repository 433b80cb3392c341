/*
 * Thin OpenSSL wrappers that produce SHA-256 digests, HMAC-SHA256 tags, decoded Base64, random hex
 * text and PBKDF2 keys as std::string values. Raw digests keep every byte, including zeros, so
 * they can serve as HMAC keys in later steps. Hex and Base64 forms are what go into headers and
 * replies. Failures are reported as an empty result from base64_decode and as an exception from
 * random_hex.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>
#include <vector>

namespace standin {

std::string sha256_raw(std::string_view data) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
  // The length is passed explicitly so that zero bytes inside the 32-byte digest survive.
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string sha256_hex(std::string_view data) {
  return to_hex(sha256_raw(data));
}

std::string hmac_sha256_raw(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // HMAC sets len to the digest size, which is 32 for SHA-256; only those bytes of the larger
  // buffer are returned.
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    // Stripping happens before the length check, so wrapped text such as 76 characters plus CRLF
    // per line still passes.
    if (c != '\r' && c != '\n' && c != ' ') clean.push_back(c);
  }
  // A length of 7 after stripping is rejected here. An empty input also gives an empty result, so
  // callers read empty as failure.
  if (clean.size() % 4 != 0) return {};
  // Every 4 characters decode to at most 3 bytes; for example, 8 characters reserve 6 bytes.
  std::string out(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return {};
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  // RAND_bytes returns 1 only on success. On failure the function throws instead of returning
  // predictable text.
  if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1) {
    throw std::runtime_error("no secure random bytes");
  }
  // Hex doubles the length: 16 bytes give 32 characters.
  return to_hex(std::string_view(reinterpret_cast<char*>(buf.data()), buf.size()));
}

bool equal_constant_time(std::string_view a, std::string_view b) {
  // Sizes are compared first, so the length is not hidden, and CRYPTO_memcmp only runs on equal
  // lengths.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string pbkdf2_hex(std::string_view password, std::string_view salt, int iterations) {
  // 32 bytes is the SHA-256 output size, giving 64 hex characters.
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out, out);
  return to_hex(std::string_view(reinterpret_cast<char*>(out), sizeof out));
}

}  // namespace standin
