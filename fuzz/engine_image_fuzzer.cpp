// The engine's reading of its input: data URLs and the pictures in them (Leptonica's decoders
// behind our checks). The first input byte picks the target: even bytes a data URL, odd bytes
// picture bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_url.h"
#include "engine_error.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      auto decoded = ocr::decode_data_url(rest);
      (void)ocr::decode_image(decoded.bytes);
    } else {
      (void)ocr::decode_image(rest);
    }
  } catch (const ocr::EngineError&) {
  }
  return 0;
}
