#include "data_url.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine_error.h"
#include "text_util.h"

namespace ocr {
namespace {

std::string decode_base64(std::string_view text) {
  // OpenSSL's streaming decoder checks the alphabet and the padding and skips line breaks.
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                      EVP_ENCODE_CTX_free);
  if (!ctx) throw EngineError("out of memory");
  EVP_DecodeInit(ctx.get());
  std::string out(text.size() / 4 * 3 + 3, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int total = 0;
  // Feed in slices: EVP_DecodeUpdate takes an int length.
  const size_t slice = 1 << 20;
  for (size_t pos = 0; pos < text.size(); pos += slice) {
    int n = static_cast<int>(std::min(slice, text.size() - pos));
    int written = 0;
    if (EVP_DecodeUpdate(ctx.get(), dst + total, &written,
                         reinterpret_cast<const unsigned char*>(text.data() + pos), n) < 0) {
      throw EngineError("the image data is not valid Base64");
    }
    total += written;
  }
  int written = 0;
  if (EVP_DecodeFinal(ctx.get(), dst + total, &written) < 0) {
    throw EngineError("the image data is not valid Base64");
  }
  total += written;
  out.resize(static_cast<size_t>(total));
  return out;
}

}  // namespace

DecodedDataUrl decode_data_url(std::string_view url) {
  url = trim_view(url);
  if (url.size() < 5 || lower(url.substr(0, 5)) != "data:") {
    throw EngineError("the image is not a data URL");
  }
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) throw EngineError("the image is not a data URL");
  std::string header = lower(url.substr(5, comma - 5));
  const std::string marker = ";base64";
  if (header.size() < marker.size() ||
      header.compare(header.size() - marker.size(), marker.size(), marker) != 0) {
    throw EngineError("the image data URL is not Base64-encoded");
  }
  DecodedDataUrl decoded;
  decoded.media_type = header.substr(0, std::min(header.find(';'), header.size()));
  std::string_view payload = url.substr(comma + 1);
  // The alphabet check below keeps characters that OpenSSL would silently skip (such as '-' in
  // some versions) from passing as valid.
  for (char c : payload) {
    bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=' ||
              c == '\n' || c == '\r';
    if (!ok) throw EngineError("the image data is not valid Base64");
  }
  decoded.bytes = decode_base64(payload);
  if (decoded.bytes.empty()) throw EngineError("the image is empty");
  return decoded;
}

}  // namespace ocr
