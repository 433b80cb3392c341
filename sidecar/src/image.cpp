/*
 * Turns the bytes of an uploaded picture into an 8-bit grey Leptonica picture, checking in stages
 * so that each stage can refuse early. The first 16 bytes pick the format, and a header-only read
 * gives the dimensions, which are checked against kMaxPixels before anything is fully decoded.
 * Only then is the picture decoded, its colormap dropped, any alpha blended, and the result
 * converted to 8 bpp. Every refusal throws EngineError with a one-line message.
 */
#include "image.h"

#include <algorithm>
#include <cstring>

#include "engine_error.h"

namespace ocr {
namespace {

// Larger pictures are refused before decoding, so a small file that claims huge dimensions
// cannot exhaust memory.
constexpr long long kMaxPixels = 40'000'000;

// Accepts PNG, JPEG, GIF, BMP, WebP and every TIFF compression the sniffer reports; IFF_UNKNOWN
// and anything else is refused.
bool supported(int format) {
  switch (format) {
    case IFF_PNG:
    case IFF_JFIF_JPEG:
    case IFF_GIF:
    case IFF_BMP:
    case IFF_WEBP:
    case IFF_TIFF:
    case IFF_TIFF_G3:
    case IFF_TIFF_G4:
    case IFF_TIFF_PACKBITS:
    case IFF_TIFF_RLE:
    case IFF_TIFF_LZW:
    case IFF_TIFF_ZIP:
    case IFF_TIFF_JPEG:
      return true;
    default:
      return false;
  }
}

}  // namespace

DecodedImage decode_image(const std::string& bytes) {
  const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
  // The format sniffer reads a fixed header length; a short input is padded, never over-read.
  l_uint8 head[16] = {};
  std::memcpy(head, data, std::min(bytes.size(), sizeof head));
  l_int32 format = IFF_UNKNOWN;
  findFileFormatBuffer(head, &format);
  if (!supported(format)) throw EngineError("the image format is not supported");
  l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeaderMem(data, bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    throw EngineError("the image could not be decoded");
  }
  if (w <= 0 || h <= 0) throw EngineError("the image is empty");
  // The product is taken in long long because it can exceed the int range, e.g. 50000 x 50000 =
  // 2.5e9. A picture of exactly 8000 x 5000 = 40,000,000 still passes.
  if (static_cast<long long>(w) * h > kMaxPixels) throw EngineError("the image is too large");

  PixPtr pix(pixReadMem(data, bytes.size()));
  if (!pix) throw EngineError("the image could not be decoded");
  if (pixGetWidth(pix.get()) <= 0 || pixGetHeight(pix.get()) <= 0) {
    throw EngineError("the image is empty");
  }
  if (pixGetColormap(pix.get())) {
    // Colormap removal comes before the alpha and depth steps, so that those steps see true pixel
    // values; a null result falls through to the check after the conversion.
    pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  }
  if (pix && pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 4) {
    pix.reset(pixAlphaBlendUniform(pix.get(), 0xffffff00));
  }
  // Conversion to 8 bpp comes last, so a 32-bit picture with alpha is already blended rather than
  // having its alpha dropped.
  if (pix) pix.reset(pixConvertTo8(pix.get(), 0));
  if (!pix) throw EngineError("the image could not be decoded");
  DecodedImage image;
  image.width = pixGetWidth(pix.get());
  image.height = pixGetHeight(pix.get());
  image.grey = std::move(pix);
  return image;
}

}  // namespace ocr
