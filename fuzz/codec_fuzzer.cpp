// Base64 (strict standard form, both ways) and the media-type sniffer of data URLs, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "utils/files/base64.h"
#include "utils/files/files.h"
#include "utils/files/media_type.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Encoding round-trips; a text that decodes is exactly the encoding of what it decodes to.
  if (vextral::base64_decode(vextral::base64_encode(bytes)) != std::string(bytes)) abort();
  if (auto decoded = vextral::base64_decode(bytes)) {
    if (vextral::base64_encode(*decoded) != bytes) abort();
  }
  std::string_view type = vextral::sniff_media_type(bytes);
  std::string url = vextral::vec_to_dataurl(bytes);
  if (url.compare(5, type.size(), type) != 0) abort();
  return 0;
}
