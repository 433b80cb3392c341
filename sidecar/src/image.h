// Decoding the picture of a data URL into an 8-bit grey image.
#pragma once

#include <string>

#include "pix.h"

namespace ocr {

struct DecodedImage {
  PixPtr grey;  // 8 bpp, transparent parts blended onto white
  int width = 0;
  int height = 0;
};

// PNG, JPEG, GIF, BMP, WebP and TIFF. Throws EngineError with a one-line message for anything
// that does not decode into a non-empty picture of a sane size.
DecodedImage decode_image(const std::string& bytes);

}  // namespace ocr
