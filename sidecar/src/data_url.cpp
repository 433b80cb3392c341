/*
 * Checks the "data:" scheme and the ";base64" marker, keeps the media type, drops line breaks in
 * the payload and decodes it strictly, throwing EngineError at each failing step.
 */
#include "data_url.h"

#include <algorithm>
#include <utility>

#include "engine_error.h"
#include "utils/files/base64.h"
#include "utils/text.h"

namespace ocr {

DecodedDataUrl decode_data_url(std::string_view url) {
  url = vextral::trim_view(url);
  // The scheme is compared case-insensitively after trimming.
  if (url.size() < 5 || vextral::to_lower(url.substr(0, 5)) != "data:") {
    throw EngineError("the image is not a data URL");
  }
  size_t comma = url.find(',');
  if (comma == std::string_view::npos) throw EngineError("the image is not a data URL");
  // The header is lower-cased, so ";BASE64" is accepted too.
  std::string header = vextral::to_lower(url.substr(5, comma - 5));
  const std::string marker = ";base64";
  if (header.size() < marker.size() ||
      header.compare(header.size() - marker.size(), marker.size(), marker) != 0) {
    throw EngineError("the image data URL is not Base64-encoded");
  }
  DecodedDataUrl decoded;
  // Text before the first ';'. "data:image/png;charset=x;base64," gives "image/png", and
  // "data:;base64," gives an empty type.
  decoded.media_type = header.substr(0, std::min(header.find(';'), header.size()));
  std::string_view payload = url.substr(comma + 1);
  // Line-broken Base64 (as mail and some tools write it) is accepted; anything else must be strict.
  std::string unbroken;
  if (payload.find_first_of("\r\n") != std::string_view::npos) {
    unbroken.reserve(payload.size());
    for (char c : payload)
      if (c != '\r' && c != '\n') unbroken.push_back(c);
    // payload now points into unbroken, which lives until the function returns.
    payload = unbroken;
  }
  auto bytes = vextral::base64_decode(payload);
  if (!bytes) throw EngineError("the image data is not valid Base64");
  decoded.bytes = std::move(*bytes);
  // A payload that decodes to no bytes is rejected as an empty image.
  if (decoded.bytes.empty()) throw EngineError("the image is empty");
  return decoded;
}

}  // namespace ocr
