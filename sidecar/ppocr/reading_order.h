// Reading order of text boxes on a screen or page with columns.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace ocr::ppocr {

// Indices of the boxes in reading order: columns left to right, each read top to bottom before
// the next, a full-width line (a title) before or after the columns it spans.
//
// A recursive cut of the page: where a vertical gap at least min_gap wide runs through a group
// of boxes, the group splits into columns; otherwise it splits into bands at horizontal gaps,
// and neighbouring bands that share a vertical gap stay together so that their columns are read
// one after the other instead of row by row.
// `gutter` (when above 0) is the width of the narrowest column gutter already found in the
// picture: gaps that wide part columns too, even when narrower than a line is high.
std::vector<int> reading_order(const std::vector<cv::Rect>& boxes, int gutter = 0);

}  // namespace ocr::ppocr
