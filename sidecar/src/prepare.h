// Preparing a picture for recognition: all text dark on light, small text enlarged, as far as
// its kind gains from it.
#pragma once

#include <optional>

#include "picture_kind.h"
#include "pix.h"

namespace ocr {

struct PreparedPicture {
  PixPtr pix;          // 8 bpp, dark text on light
  float scale = 1.0f;  // pix's pixels per picture pixel
  double skew = 0;     // radians the picture was turned clockwise, about its centre, to deskew it
  PictureKind kind = PictureKind::kScreen;
  int width = 0, height = 0;  // the picture's own size

  // A box found in pix (left, top, width, height) back in the picture's own pixels: the box
  // around the box turned back, clamped to the picture.
  void to_picture(int& left, int& top, int& box_width, int& box_height) const;
};

// Screenshots get every step below. Scans (two-level or grey) go to the recogniser as they are,
// turned to dark on light when the whole page is light on dark: strokes of heavy print look like
// small dark panels and inverting them erases letters. Photographed pages have their uneven
// light evened out. Small text is enlarged on every kind but two-level scans, whose hard edges
// only grow into steps; scanner specks are removed from two-level scans. Scans and photographs
// standing at a slant are turned straight unless `keep_geometry` (boxes found by another reader
// on the picture itself are read on the result); `straighten_screens` turns screens straight too
// (a table's rules must run level). `kind`, when the caller has already classified `grey`, spares
// classifying it again. Throws EngineError when a step fails.
PreparedPicture prepare_picture(Pix* grey, bool keep_geometry = false,
                                bool straighten_screens = false,
                                std::optional<PictureKind> kind = std::nullopt);

// Inverts every solid dark region (a dark theme, a panel, a coloured button) so that its light
// text becomes dark on light, region by region. Nested regions (a light field inside a dark
// panel) are handled by repeating the pass. Returns a new 8 bpp image.
PixPtr normalize_polarity(Pix* grey);

// Brings the background of every region to white (a light grey panel, an inverted button) by
// dividing by a local background estimate, so one global threshold separates all text.
PixPtr normalize_background(Pix* grey);

// A typical height in pixels of the text of a polarity-normalised image (the upper quartile of
// the glyph heights), or 0 when no text-like shapes are found.
int estimate_text_height(Pix* grey);

// A grey scan thresholded by the shade around each pixel (Sauvola's method in windows about a
// line of text wide), black on white in 8 bpp; null when the threshold fails. Tesseract's own
// global threshold finds no text at all on some scans of grey paper with sensor noise.
PixPtr threshold_locally(Pix* grey, int text_height);

// The number of glyph-like shapes (dark, at least half a text height high, not much wider than
// three heights) of a black-on-white picture whose text is `text_height` pixels high.
int count_glyph_shapes(Pix* black_on_white, int text_height);

// The factor by which to enlarge the image so that its text reaches a height the recogniser
// reads well; 1 when no enlargement is needed.
float scale_for_text_height(int text_height, int width, int height);

}  // namespace ocr
