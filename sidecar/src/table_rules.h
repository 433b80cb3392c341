// The ruling lines of a table picture: long thin horizontal and vertical strokes.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "table_grid.h"

namespace ocr {

struct Rules {
  std::vector<Segment> horizontal, vertical;
  cv::Mat mask;         // CV_8UC1, 255 on the rules' pixels and a pixel around them
  cv::Mat ink;          // CV_8UC1, 255 on dark pixels that are no rule (the text)
  int text_height = 0;  // the height of a line of text, in pixels
};

// The rules of a grey picture (dark on light) whose glyphs are about `glyph_height` pixels high
// (the engine's estimate; 0 when unknown). A rule is at least twice as long as a line of text is
// high (vertical: 1.5 times, so that it crosses one row), far longer than thick, and may be
// light grey on white; strokes of letters and characters are shorter.
enum class RuleInk {
  kSolid,
  kStepped,  // a two-level picture, whose thin rules may run as staircases of pixel-high steps
  kFaint,    // a photograph, whose grain and uneven light break light grey rules apart
};
Rules find_rules(const cv::Mat& grey, int glyph_height, RuleInk ink = RuleInk::kSolid);

// The angle in radians by which the horizontal rules of a picture descend to the right (a table
// turned clockwise), up to four degrees either way; 0 when it has none.
double rule_tilt(const cv::Mat& grey, int glyph_height);

// The boxes of the words in `ink` (dark pixels of `grey` that are no rule) of a picture whose lines
// of text are `text_height` pixels high: shapes about as high as a line, their letters joined.
// Specks of noise and blots far taller than a line are left out.
std::vector<Rect> ink_words(const cv::Mat& grey, const cv::Mat& ink, int text_height);

// Whether the dark pixels `ink` (of a cell whose text is `text_height` pixels high) may hold text:
// at least `min_ink` of them, and among them a shape as large as a glyph. The grain of a
// photograph and what the rules' paint left of their blurred edges are only specks.
bool holds_glyph(const cv::Mat& ink, int text_height, double min_ink);

// The picture with its rules painted over in the paper's shade, so that no recogniser reads them as
// "|" or "一".
cv::Mat without_rules(const cv::Mat& grey, const Rules& rules);

}  // namespace ocr
