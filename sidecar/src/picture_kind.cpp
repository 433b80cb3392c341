#include "picture_kind.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ocr {
namespace {

// Screenshots keep most neighbouring pixels exactly equal even after JPEG at quality 0.6 (a flat
// 8x8 block decodes flat); scanner and camera noise leaves few equal.
constexpr double kMinScreenFlat = 0.6;
constexpr double kMinTwoLevelShare = 0.99;
// Paper lit evenly varies by a few levels across a scan; a lamp or a shadow by tens.
constexpr int kMinPhotoSpread = 40;
constexpr int kTilesPerSide = 8;
constexpr int kMinTile = 16;

// The brightness of the paper in one tile: a high percentile, above the ink of any text.
int paper_level(Pix* grey, int x0, int y0, int w, int h) {
  std::array<int, 256> histogram{};
  l_uint32* data = pixGetData(grey);
  int wpl = pixGetWpl(grey);
  for (int y = y0; y < y0 + h; ++y) {
    l_uint32* line = data + y * wpl;
    for (int x = x0; x < x0 + w; ++x) ++histogram[GET_DATA_BYTE(line, x)];
  }
  int above = w * h / 10, seen = 0;
  for (int value = 255; value > 0; --value) {
    seen += histogram[value];
    if (seen >= above) return value;
  }
  return 0;
}

int background_spread(Pix* grey) {
  int width = pixGetWidth(grey), height = pixGetHeight(grey);
  int tile = std::max(kMinTile, std::min(width, height) / kTilesPerSide);
  std::vector<int> levels;
  for (int y = 0; y + tile <= height; y += tile) {
    for (int x = 0; x + tile <= width; x += tile)
      levels.push_back(paper_level(grey, x, y, tile, tile));
  }
  if (levels.size() < 4) return 0;
  std::sort(levels.begin(), levels.end());
  size_t low = levels.size() / 20, high = levels.size() - 1 - levels.size() / 20;
  return levels[high] - levels[low];
}

}  // namespace

const char* kind_name(PictureKind kind) {
  switch (kind) {
    case PictureKind::kScreen:
      return "screen";
    case PictureKind::kTwoLevel:
      return "two-level";
    case PictureKind::kScan:
      return "scan";
    case PictureKind::kPhoto:
      return "photo";
  }
  return "screen";
}

PictureTraits measure_picture(Pix* grey) {
  PictureTraits traits;
  int width = pixGetWidth(grey), height = pixGetHeight(grey);
  std::array<long long, 256> histogram{};
  long long equal = 0;
  l_uint32* data = pixGetData(grey);
  int wpl = pixGetWpl(grey);
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + y * wpl;
    int previous = GET_DATA_BYTE(line, 0);
    ++histogram[previous];
    for (int x = 1; x < width; ++x) {
      int value = GET_DATA_BYTE(line, x);
      ++histogram[value];
      equal += value == previous;
      previous = value;
    }
  }
  long long pixels = static_cast<long long>(width) * height;
  long long pairs = static_cast<long long>(width - 1) * height;
  traits.flat = pairs > 0 ? static_cast<double>(equal) / pairs : 1.0;
  std::partial_sort(histogram.begin(), histogram.begin() + 2, histogram.end(), std::greater<>());
  traits.two_values = static_cast<double>(histogram[0] + histogram[1]) / pixels;
  // Only noisy pictures need it: screens have panels of every brightness by design.
  if (traits.two_values < kMinTwoLevelShare && traits.flat < kMinScreenFlat) {
    traits.background_spread = background_spread(grey);
  }
  return traits;
}

PictureKind classify_picture(const PictureTraits& traits) {
  if (traits.two_values >= kMinTwoLevelShare) return PictureKind::kTwoLevel;
  if (traits.flat >= kMinScreenFlat) return PictureKind::kScreen;
  if (traits.background_spread >= kMinPhotoSpread) return PictureKind::kPhoto;
  return PictureKind::kScan;
}

}  // namespace ocr
