// Column gutters that the detector bridged: articles set in Chinese leave little more than a
// character between their columns, and the detection network joins the two halves of a row into
// one line box, so that reading order cannot tell the columns apart.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace ocr::ppocr {

struct Gutter {
  int from, to;  // picture x of the blank run inside one line, end exclusive
};

// For each line box of a grey picture (CV_8UC1), the gutters it crosses (ascending): runs without
// ink at least 0.7 line heights wide inside the line that run down at least three line boxes at
// the same place, and the narrower runs (down to 0.4 line heights) of other lines at that place.
// Word spaces and the blank half of a full-width comma are narrower, and one wide gap in a single
// line (a label and its value) is no column. Most boxes get none.
std::vector<std::vector<Gutter>> gutter_cuts(const cv::Mat& grey,
                                             const std::vector<cv::Rect>& boxes);

}  // namespace ocr::ppocr
