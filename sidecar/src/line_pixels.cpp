#include "line_pixels.h"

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

// By hand: in OpenCV the same takes a float copy, a blur, a bordered copy and five passes of
// minimum, maximum and difference over float pictures; here one pass of integer sums along the
// line and one of comparisons across it.
cv::Mat faint_lines(const cv::Mat& grey, bool horizontal, int length, int near, int reach,
                    double contrast) {
  CV_Assert(grey.type() == CV_8UC1 && length >= 1);
  const int rows = grey.rows, cols = grey.cols, anchor = length / 2;
  // The averages along the line: exact integer sums, scaled as the blur scales its (exact)
  // sums, so that every average is the same float.
  const double scale = 1.0 / length;
  cv::Mat along(grey.size(), CV_32F);
  if (horizontal) {
    std::vector<int> sums(static_cast<size_t>(cols + length) + 1, 0);
    for (int y = 0; y < rows; ++y) {
      const uchar* in = grey.ptr<uchar>(y);
      for (int i = 0; i < cols + length; ++i) {
        sums[i + 1] = sums[i] + in[std::clamp(i - anchor, 0, cols - 1)];
      }
      float* out = along.ptr<float>(y);
      for (int x = 0; x < cols; ++x) {
        out[x] = static_cast<float>(static_cast<double>(sums[x + length] - sums[x]) * scale);
      }
    }
  } else {
    std::vector<int> sums(static_cast<size_t>(cols), 0);
    for (int i = 0; i < length; ++i) {
      const uchar* in = grey.ptr<uchar>(std::clamp(i - anchor, 0, rows - 1));
      for (int x = 0; x < cols; ++x) sums[x] += in[x];
    }
    for (int y = 0; y < rows; ++y) {
      float* out = along.ptr<float>(y);
      for (int x = 0; x < cols; ++x) out[x] = static_cast<float>(sums[x] * scale);
      const uchar* leaving = grey.ptr<uchar>(std::clamp(y - anchor, 0, rows - 1));
      const uchar* entering = grey.ptr<uchar>(std::clamp(y - anchor + length, 0, rows - 1));
      for (int x = 0; x < cols; ++x) sums[x] += entering[x] - leaving[x];
    }
  }
  const float least = static_cast<float>(contrast);
  cv::Mat out(grey.size(), CV_8UC1);
  if (horizontal) {
    auto row = [&](int y) { return along.ptr<float>(std::clamp(y, 0, rows - 1)); };
    for (int y = 0; y < rows; ++y) {
      const float *a = row(y - near), *b = row(y - reach), *c = row(y + near), *d = row(y + reach),
                  *own = row(y);
      uchar* dark = out.ptr<uchar>(y);
      for (int x = 0; x < cols; ++x) {
        const float sides = std::min(std::max(a[x], b[x]), std::max(c[x], d[x])) - own[x];
        dark[x] = sides >= least ? 255 : 0;
      }
    }
  } else {
    auto at = [&](const float* line, int x) { return line[std::clamp(x, 0, cols - 1)]; };
    for (int y = 0; y < rows; ++y) {
      const float* line = along.ptr<float>(y);
      uchar* dark = out.ptr<uchar>(y);
      for (int x = 0; x < cols; ++x) {
        const float before = std::max(at(line, x - near), at(line, x - reach));
        const float after = std::max(at(line, x + near), at(line, x + reach));
        dark[x] = std::min(before, after) - line[x] >= least ? 255 : 0;
      }
    }
  }
  return out;
}

}  // namespace ocr
