#include "prepare.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_error.h"

namespace ocr {
namespace {

constexpr int kDarkThreshold = 128;     // background darker than this is a dark region
constexpr int kMinRegionSide = 14;      // smaller dark shapes are strokes, not backgrounds
constexpr float kMinRegionFill = 0.6f;  // glyphs cover less of their box than panels do
// A panel with its text filled in covers its box but for rounded corners; the bowls of heavy
// letters (o, e, B, D) filled in cover less.
constexpr float kMinPanelFill = 0.9f;
// Panels are wide bars, tall side bars or large; heavy glyphs are about as wide as they are tall
// and, in print that a screenshot shows, smaller than this.
constexpr float kMinPanelAspect = 1.6f;
constexpr int kMinSquarePanelSide = 96;
constexpr int kPolarityPasses = 3;
constexpr int kTextHeightPerSpeck = 12;
// Tesseract copes with a slant below a quarter of a degree; leptonica's measure is trusted from a
// confidence of 3 (its own rule) and searches up to about 7 degrees either way.
constexpr float kMinDeskewDegrees = 0.25f;
constexpr float kMinSkewConfidence = 3.0f;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
constexpr int kTargetTextHeight = 22;  // upper-quartile glyph height the recogniser reads well
constexpr float kMaxScale = 3.0f;
constexpr long long kMaxScaledPixels = 24'000'000;
constexpr int kBackgroundWindow = 15;
// Sauvola's k: how far below the local mean, in local deviations, ink lies. Leptonica suggests
// 0.35; a little less keeps the thin strokes of light print joined.
constexpr float kSauvolaFactor = 0.34f;  // wider than the strokes of any text up to large headings

// Whether one dark shape (`dark` pixels of its own, `filled` with its holes) is a panel holding
// light text rather than a heavy glyph: solid, with light content inside, and not glyph-shaped.
bool panel_like(int width, int height, l_int32 dark, l_int32 filled) {
  double area = static_cast<double>(width) * height;
  if (dark < kMinRegionFill * area || filled < kMinPanelFill * area || filled == dark) return false;
  int longer = std::max(width, height), shorter = std::min(width, height);
  return longer >= kMinPanelAspect * shorter || shorter >= kMinSquarePanelSide;
}

// The solid dark regions of a grey image, with the holes (their text, light fields) filled.
PixPtr dark_regions(Pix* grey) {
  PixPtr dark(pixThresholdToBinary(grey, kDarkThreshold));
  if (!dark) return nullptr;
  l_int32 changed = 0;
  PixPtr big(pixSelectBySize(dark.get(), kMinRegionSide, kMinRegionSide, 8, L_SELECT_IF_BOTH,
                             L_SELECT_IF_GTE, &changed));
  if (!big) return nullptr;
  PixPtr filled(pixHolesByFilling(big.get(), 4));
  if (!filled) return nullptr;
  pixOr(filled.get(), filled.get(), big.get());
  Pixa* raw_shapes = nullptr;
  BoxaPtr boxes(pixConnComp(filled.get(), &raw_shapes, 8));
  PixaPtr shapes(raw_shapes);
  if (!boxes || !shapes) return nullptr;
  PixPtr solid(pixCreateTemplate(big.get()));
  bool any = false;
  for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if (w < kMinRegionSide || h < kMinRegionSide) continue;
    PixPtr shape(pixaGetPix(shapes.get(), i, L_CLONE));
    BoxPtr box(boxCreate(x, y, w, h));
    PixPtr own(pixClipRectangle(big.get(), box.get(), nullptr));
    if (!shape || !own) return nullptr;
    pixAnd(own.get(), own.get(), shape.get());
    l_int32 dark_count = 0, filled_count = 0;
    pixCountPixels(own.get(), &dark_count, nullptr);
    pixCountPixels(shape.get(), &filled_count, nullptr);
    if (!panel_like(w, h, dark_count, filled_count)) continue;
    pixRasterop(solid.get(), x, y, w, h, PIX_PAINT, shape.get(), 0, 0);
    any = true;
  }
  return any ? std::move(solid) : nullptr;
}

// Salt and pepper of a scanner: dark specks come out as stray dots, colons and quotes, light ones
// break strokes. Specks far smaller than the dot of an i (a twelfth of the text height) go, in
// both colours. Returns a two-level 8 bpp image.
PixPtr remove_specks(Pix* grey) {
  const int speck = std::max(1, estimate_text_height(grey) / kTextHeightPerSpeck);
  PixPtr dark(pixThresholdToBinary(grey, kDarkThreshold));
  if (!dark) return nullptr;
  l_int32 changed = 0;
  PixPtr kept(
      pixSelectBySize(dark.get(), speck, speck, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, &changed));
  if (!kept) return nullptr;
  pixInvert(kept.get(), kept.get());
  PixPtr light(
      pixSelectBySize(kept.get(), speck, speck, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, &changed));
  if (!light) return nullptr;
  // Light is 1 here: light pixels become white, the rest black.
  return PixPtr(pixConvert1To8(nullptr, light.get(), 0, 255));
}

// The clockwise angle in radians that sets the lines of a page level, or 0 when it stands
// straight or the measure is unsure.
double skew_to_correct(Pix* grey) {
  PixPtr binary(pixThresholdToBinary(grey, kDarkThreshold));
  l_float32 degrees = 0, confidence = 0;
  if (!binary || pixFindSkew(binary.get(), &degrees, &confidence) != 0) return 0;
  if (confidence < kMinSkewConfidence || std::fabs(degrees) < kMinDeskewDegrees) return 0;
  return degrees * kRadiansPerDegree;
}

// Light text on a dark page (a negative scan) is turned as a whole.
PixPtr dark_on_light(Pix* grey) {
  l_float32 mean = 255;
  pixGetAverageMasked(grey, nullptr, 0, 0, 4, L_MEAN_ABSVAL, &mean);
  return PixPtr(mean < kDarkThreshold ? pixInvert(nullptr, grey) : pixCopy(nullptr, grey));
}

}  // namespace

PreparedPicture prepare_picture(Pix* grey, bool keep_geometry, bool straighten_screens,
                                std::optional<PictureKind> kind) {
  PreparedPicture out;
  out.width = pixGetWidth(grey);
  out.height = pixGetHeight(grey);
  out.kind = kind ? *kind : classify_picture(grey);
  switch (out.kind) {
    case PictureKind::kScreen:
      out.pix = normalize_polarity(grey);
      if (out.pix) out.pix = normalize_background(out.pix.get());
      break;
    case PictureKind::kTwoLevel:
      out.pix = dark_on_light(grey);
      if (out.pix) out.pix = remove_specks(out.pix.get());
      break;
    case PictureKind::kScan:
      out.pix = dark_on_light(grey);
      break;
    case PictureKind::kPhoto:
      out.pix = dark_on_light(grey);
      if (out.pix) out.pix = normalize_background(out.pix.get());
      break;
  }
  if (!out.pix) throw EngineError("the image could not be prepared for recognition");
  if ((out.kind != PictureKind::kScreen || straighten_screens) && !keep_geometry) {
    out.skew = skew_to_correct(out.pix.get());
    if (out.skew != 0) {
      // Same size, turned about the centre: pages keep margins wider than what turns out.
      int type = out.kind == PictureKind::kTwoLevel ? L_ROTATE_SAMPLING : L_ROTATE_AREA_MAP;
      out.pix.reset(
          pixRotate(out.pix.get(), static_cast<l_float32>(out.skew), type, L_BRING_IN_WHITE, 0, 0));
      if (!out.pix) throw EngineError("the image could not be prepared for recognition");
    }
  }
  if (out.kind != PictureKind::kTwoLevel) {
    out.scale = scale_for_text_height(estimate_text_height(out.pix.get()), out.width, out.height);
    if (out.scale > 1.0f) out.pix.reset(pixScaleGrayLI(out.pix.get(), out.scale, out.scale));
  }
  if (!out.pix) throw EngineError("the image could not be prepared for recognition");
  return out;
}

void PreparedPicture::to_picture(int& left, int& top, int& box_width, int& box_height) const {
  double x0 = left / scale, y0 = top / scale;
  double x1 = (left + box_width) / scale, y1 = (top + box_height) / scale;
  double min_x = x0, min_y = y0, max_x = x1, max_y = y1;
  if (skew != 0) {
    // Turn the corners back (counter-clockwise) about the centre.
    const double cx = width / 2.0, cy = height / 2.0, c = std::cos(skew), s = std::sin(skew);
    min_x = min_y = 1e18;
    max_x = max_y = -1e18;
    for (double x : {x0, x1}) {
      for (double y : {y0, y1}) {
        double dx = x - cx, dy = y - cy;
        double px = cx + dx * c + dy * s, py = cy - dx * s + dy * c;
        min_x = std::min(min_x, px);
        max_x = std::max(max_x, px);
        min_y = std::min(min_y, py);
        max_y = std::max(max_y, py);
      }
    }
  }
  left = std::clamp(static_cast<int>(std::floor(min_x)), 0, width);
  top = std::clamp(static_cast<int>(std::floor(min_y)), 0, height);
  box_width = std::clamp(static_cast<int>(std::ceil(max_x)), left, width) - left;
  box_height = std::clamp(static_cast<int>(std::ceil(max_y)), top, height) - top;
}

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

PixPtr threshold_locally(Pix* grey, int text_height) {
  Pix* binary = nullptr;
  if (pixSauvolaBinarizeTiled(grey, std::max(8, text_height), kSauvolaFactor, 1, 1, nullptr,
                              &binary) != 0) {
    return nullptr;
  }
  PixPtr out(pixConvert1To8(nullptr, binary, 255, 0));
  pixDestroy(&binary);
  return out;
}

int count_glyph_shapes(Pix* black_on_white, int text_height) {
  PixPtr ink(pixThresholdToBinary(black_on_white, kDarkThreshold));
  if (!ink) return 0;
  BoxaPtr boxes(pixConnCompBB(ink.get(), 8));
  if (!boxes) return 0;
  const int min_height = std::max(4, text_height / 2);
  int glyphs = 0;
  const int n = boxaGetCount(boxes.get());
  for (int i = 0; i < n; ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if (h >= min_height && h <= 3 * std::max(text_height, 4) && w <= 3 * h) ++glyphs;
  }
  return glyphs;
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
