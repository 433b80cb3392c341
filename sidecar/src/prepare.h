// Preparing a screenshot for recognition: all text dark on light, small text enlarged.
#pragma once

#include "pix.h"

namespace ocr {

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

// The factor by which to enlarge the image so that its text reaches a height the recogniser
// reads well; 1 when no enlargement is needed.
float scale_for_text_height(int text_height, int width, int height);

}  // namespace ocr
