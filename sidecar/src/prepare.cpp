#include "prepare.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ocr {
namespace {

constexpr int kDarkThreshold = 128;     // background darker than this is a dark region
constexpr int kMinRegionSide = 14;      // smaller dark shapes are strokes, not backgrounds
constexpr float kMinRegionFill = 0.6f;  // glyphs cover less of their box than panels do
constexpr int kPolarityPasses = 3;
constexpr int kTargetTextHeight = 22;  // upper-quartile glyph height the recogniser reads well
constexpr float kMaxScale = 3.0f;
constexpr long long kMaxScaledPixels = 24'000'000;
constexpr int kBackgroundWindow = 15;  // wider than the strokes of any text up to large headings

// The solid dark regions of a grey image, with the holes (their text, light fields) filled.
PixPtr dark_regions(Pix* grey) {
  PixPtr dark(pixThresholdToBinary(grey, kDarkThreshold));
  if (!dark) return nullptr;
  l_int32 changed = 0;
  PixPtr big(pixSelectBySize(dark.get(), kMinRegionSide, kMinRegionSide, 8, L_SELECT_IF_BOTH,
                             L_SELECT_IF_GTE, &changed));
  if (!big) return nullptr;
  PixPtr solid(pixSelectByAreaFraction(big.get(), kMinRegionFill, 8, L_SELECT_IF_GTE, &changed));
  if (!solid) return nullptr;
  l_int32 count = 0;
  pixCountPixels(solid.get(), &count, nullptr);
  if (count == 0) return nullptr;
  PixPtr holes(pixHolesByFilling(solid.get(), 4));
  if (!holes) return solid;
  pixOr(solid.get(), solid.get(), holes.get());
  return solid;
}

}  // namespace

PixPtr normalize_polarity(Pix* grey) {
  PixPtr out(pixCopy(nullptr, grey));
  for (int pass = 0; pass < kPolarityPasses && out; ++pass) {
    PixPtr mask = dark_regions(out.get());
    if (!mask) break;
    PixPtr inverted(pixInvert(nullptr, out.get()));
    if (!inverted) break;
    pixCombineMasked(out.get(), inverted.get(), mask.get());
  }
  return out;
}

PixPtr normalize_background(Pix* grey) {
  // The background is what a grey closing leaves: it fills every stroke narrower than the window.
  PixPtr background(pixCloseGray(grey, kBackgroundWindow, kBackgroundWindow));
  if (!background) return PixPtr(pixCopy(nullptr, grey));
  PixPtr out(pixCopy(nullptr, grey));
  // Dividing by the background is a per-pixel loop: leptonica has no grey-by-grey division.
  int w = pixGetWidth(out.get()), h = pixGetHeight(out.get());
  l_uint32* out_data = pixGetData(out.get());
  l_uint32* bg_data = pixGetData(background.get());
  int out_wpl = pixGetWpl(out.get()), bg_wpl = pixGetWpl(background.get());
  for (int y = 0; y < h; ++y) {
    l_uint32* out_line = out_data + y * out_wpl;
    l_uint32* bg_line = bg_data + y * bg_wpl;
    for (int x = 0; x < w; ++x) {
      int value = GET_DATA_BYTE(out_line, x);
      int bg = std::max(1, static_cast<int>(GET_DATA_BYTE(bg_line, x)));
      SET_DATA_BYTE(out_line, x, std::min(255, value * 255 / bg));
    }
  }
  return out;
}

int estimate_text_height(Pix* grey) {
  PixPtr ink(pixThresholdToBinary(grey, kDarkThreshold));
  if (!ink) return 0;
  BoxaPtr boxes(pixConnCompBB(ink.get(), 8));
  if (!boxes) return 0;
  std::vector<int> heights;
  int n = boxaGetCount(boxes.get());
  for (int i = 0; i < n; ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    // Glyph-like shapes only: no specks, rules, frames or pictures.
    if (h >= 4 && h <= 300 && w <= 3 * h && w >= 1) heights.push_back(h);
  }
  if (heights.size() < 3) return 0;
  auto quartile = heights.begin() + static_cast<long>(heights.size() * 3 / 4);
  std::nth_element(heights.begin(), quartile, heights.end());
  return *quartile;
}

float scale_for_text_height(int text_height, int width, int height) {
  if (text_height <= 0 || text_height >= kTargetTextHeight) return 1.0f;
  float scale = std::min(kMaxScale, static_cast<float>(kTargetTextHeight) / text_height);
  double pixels = static_cast<double>(width) * height * scale * scale;
  if (pixels > kMaxScaledPixels) {
    scale = static_cast<float>(std::sqrt(kMaxScaledPixels / (static_cast<double>(width) * height)));
  }
  return scale < 1.2f ? 1.0f : scale;
}

}  // namespace ocr
