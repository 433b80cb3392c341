/*
 * Copies 8-bit grey pictures byte by byte between leptonica's word-packed rows and OpenCV's rows,
 * using leptonica's byte macros for the order of bytes within words.
 */
#include "pix_mat.h"

namespace ocr {

cv::Mat to_mat(Pix* grey) {
  const int width = pixGetWidth(grey), height = pixGetHeight(grey), wpl = pixGetWpl(grey);
  cv::Mat mat(height, width, CV_8UC1);
  l_uint32* data = pixGetData(grey);
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + y * wpl;
    auto* row = mat.ptr<uchar>(y);
    // Rows of the Pix are wpl 32-bit words apart, which can be wider than width bytes.
    for (int x = 0; x < width; ++x) row[x] = static_cast<uchar>(GET_DATA_BYTE(line, x));
  }
  return mat;
}

PixPtr to_pix(const cv::Mat& grey) {
  PixPtr pix(pixCreate(grey.cols, grey.rows, 8));
  // A failed pixCreate returns an empty handle, which callers must check.
  if (!pix) return pix;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < grey.rows; ++y) {
    l_uint32* line = data + y * wpl;
    const auto* row = grey.ptr<uchar>(y);
    // The matrix must be CV_8UC1: each row is read as one byte per pixel.
    for (int x = 0; x < grey.cols; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  return pix;
}

}  // namespace ocr
