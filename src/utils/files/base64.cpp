#include "utils/files/base64.h"

#include <openssl/evp.h>

namespace vextral {

void base64_encode_append(std::string& dest, std::string_view bytes) {
  std::size_t start = dest.size();
  dest.resize(start + 4 * ((bytes.size() + 2) / 3));
  char* out = dest.data() + start;
  // EVP_EncodeBlock takes an int length; encode in large chunks (multiples of 3 bytes).
  constexpr std::size_t kChunk = 3 * (1 << 20);
  std::size_t in = 0, pos = 0;
  while (in < bytes.size()) {
    std::size_t n = std::min(kChunk, bytes.size() - in);
    pos += EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + pos),
                           reinterpret_cast<const unsigned char*>(bytes.data() + in),
                           static_cast<int>(n));
    in += n;
  }
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_append(out, bytes);
  return out;
}

namespace {

bool is_alphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

unsigned sextet(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return c == '+' ? 62 : 63;
}

// OpenSSL's decoder skips white space and accepts data without padding checks, so the strict
// form (alphabet only, length a multiple of four, padding only at the end) is checked here.
bool is_strict_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = (text[text.size() - 2] == '=') ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - pad; ++i)
    if (!is_alphabet(static_cast<unsigned char>(text[i]))) return false;
  // The bits of the last symbol that padding leaves unused must be zero: otherwise two texts
  // would decode to the same bytes ("Zm9=" and "Zm8=").
  if (pad == 0) return true;
  unsigned last = sextet(static_cast<unsigned char>(text[text.size() - pad - 1]));
  return (last & (pad == 1 ? 0x3u : 0xFu)) == 0;
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  if (!is_strict_base64(text)) return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = (text[text.size() - 2] == '=') ? 2 : 1;
  std::string out(text.size() / 4 * 3, '\0');
  constexpr std::size_t kChunk = 4 * (1 << 20);
  std::size_t in = 0, pos = 0;
  while (in < text.size()) {
    std::size_t n = std::min(kChunk, text.size() - in);
    int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + pos),
                              reinterpret_cast<const unsigned char*>(text.data() + in),
                              static_cast<int>(n));
    if (got < 0) return std::nullopt;
    pos += static_cast<std::size_t>(got);
    in += n;
  }
  out.resize(pos - pad);  // EVP_DecodeBlock counts the padding as zero bytes
  return out;
}

}  // namespace vextral
