// Data URLs: "data:" + media type + ";base64," + standard Base64.
#pragma once

#include <string>
#include <string_view>

namespace ocr {

struct DecodedDataUrl {
  std::string media_type;  // lower case, without parameters; may be empty
  std::string bytes;
};

// Throws EngineError with a one-line message when the text is not a Base64 data URL or the
// Base64 text is invalid or empty.
DecodedDataUrl decode_data_url(std::string_view url);

}  // namespace ocr
