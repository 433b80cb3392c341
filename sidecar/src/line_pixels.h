// The pixels of a picture that lie on straight lines along its rows or its columns.
#pragma once

#include <opencv2/core.hpp>

namespace ocr {

// The pixels of `binary` (CV_8UC1, 0 or 255) on runs of at least `length` set pixels along rows
// (`horizontal`) or columns: the same picture as cv::morphologyEx(MORPH_OPEN) with a
// length x 1 (or 1 x length) rectangle and OpenCV's default border, where a run that touches the
// picture's edge counts the kernel's reach beyond it.
cv::Mat long_runs(const cv::Mat& binary, bool horizontal, int length);

// The pixels of `grey` (CV_8UC1) on faint lines along rows (`horizontal`) or columns, 255 in a
// CV_8UC1 picture: their shade averaged over `length` pixels along the line (the picture's
// edge repeated beyond it) is at least `contrast` darker than the lighter of the averages
// `near` and `reach` pixels to either side across it (again the lighter of the two sides).
// The averages are those of cv::blur on the picture as float, to the bit.
cv::Mat faint_lines(const cv::Mat& grey, bool horizontal, int length, int near, int reach,
                    double contrast);

}  // namespace ocr
