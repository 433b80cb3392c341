#include "long_runs.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ocr {
namespace {

// What the opening leaves of a run [first, last] of a line `size` pixels long: [from, to], empty
// when from > to. The erosion keeps the anchors whose kernel lies on the run, taking everything
// beyond the picture's edge as set; the dilation then spreads each anchor over the same kernel
// (OpenCV does not mirror it), so that a line of even length moves the run by a pixel.
std::pair<int, int> opened_run(int first, int last, int size, int length) {
  const int anchor = length / 2;
  const long lowest = first == 0 ? 0 : static_cast<long>(first) + anchor;
  const long highest = last == size - 1 ? size - 1 : static_cast<long>(last) + anchor - length + 1;
  if (lowest > std::min<long>(highest, size - 1)) return {1, 0};
  return {static_cast<int>(std::max<long>(0, lowest + anchor - length + 1)),
          static_cast<int>(std::min<long>(size - 1, std::min<long>(highest, size - 1) + anchor))};
}

}  // namespace

// By hand: OpenCV's opening takes a minimum and a maximum over the whole line for every pixel
// (the rules of a table picture need lines of 40 to 100 pixels, several times per picture); a
// run's length is known in one pass.
cv::Mat long_runs(const cv::Mat& binary, bool horizontal, int length) {
  CV_Assert(binary.type() == CV_8UC1);
  cv::Mat out = cv::Mat::zeros(binary.size(), CV_8UC1);
  const int rows = binary.rows, cols = binary.cols;
  if (horizontal) {
    for (int y = 0; y < rows; ++y) {
      const uchar* in = binary.ptr<uchar>(y);
      uchar* row = out.ptr<uchar>(y);
      int x = 0;
      while (x < cols) {
        while (x < cols && !in[x]) ++x;
        const int first = x;
        while (x < cols && in[x]) ++x;
        if (x == first) continue;
        const auto [from, to] = opened_run(first, x - 1, cols, length);
        if (from <= to) std::fill(row + from, row + to + 1, uchar{255});
      }
    }
    return out;
  }
  // Down the columns, a row at a time: each column's run so far, written out when it ends.
  std::vector<int> start(static_cast<size_t>(cols), -1);
  auto end_run = [&](int x, int y_end) {
    if (start[x] < 0) return;
    const auto [from, to] = opened_run(start[x], y_end - 1, rows, length);
    for (int y = from; y <= to; ++y) out.at<uchar>(y, x) = 255;
    start[x] = -1;
  };
  for (int y = 0; y < rows; ++y) {
    const uchar* in = binary.ptr<uchar>(y);
    for (int x = 0; x < cols; ++x) {
      if (in[x]) {
        if (start[x] < 0) start[x] = y;
      } else if (start[x] >= 0) {
        end_run(x, y);
      }
    }
  }
  for (int x = 0; x < cols; ++x) end_run(x, rows);
  return out;
}

}  // namespace ocr
