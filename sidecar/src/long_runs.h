// Long straight runs of a binary picture: what an opening with a one-pixel-thin line does.
#pragma once

#include <opencv2/core.hpp>

namespace ocr {

// The pixels of `binary` (CV_8UC1, 0 or 255) on runs of at least `length` set pixels along rows
// (`horizontal`) or columns: the same picture as cv::morphologyEx(MORPH_OPEN) with a
// length x 1 (or 1 x length) rectangle and OpenCV's default border, where a run that touches the
// picture's edge counts the kernel's reach beyond it.
cv::Mat long_runs(const cv::Mat& binary, bool horizontal, int length);

}  // namespace ocr
