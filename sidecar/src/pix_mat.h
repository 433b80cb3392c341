// Grey pictures between leptonica (the Tesseract side) and OpenCV (rules, the text networks).
#pragma once

#include <opencv2/core.hpp>

#include "pix.h"

namespace ocr {

// An 8 bpp Pix as a CV_8UC1 matrix (a copy: leptonica keeps bytes in native 32-bit words).
cv::Mat to_mat(Pix* grey);

// A CV_8UC1 matrix as an 8 bpp Pix.
PixPtr to_pix(const cv::Mat& grey);

}  // namespace ocr
