// The connected shapes of a binary picture, found from its runs of set pixels.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace ocr {

// A horizontal run of set pixels: row y, columns [from, to).
struct Run {
  int y = 0, from = 0, to = 0;
};

// The runs of the set pixels of `binary` (CV_8UC1), row by row, left to right.
std::vector<Run> runs_of(const cv::Mat& binary);

struct Shape {
  int left = 0, top = 0, width = 0, height = 0, area = 0;
  std::vector<int> runs;  // indices into the runs
};

// The 8-connected shapes of `binary` (CV_8UC1), with their boxes and pixel counts, in the order
// in which cv::connectedComponentsWithStats numbers them (by the first 2 x 2 block of each in
// the order its scan visits them).
struct Shapes {
  std::vector<Run> runs;
  std::vector<Shape> shapes;
};
Shapes shapes_of(const cv::Mat& binary);

}  // namespace ocr
