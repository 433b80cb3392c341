#include "column_gutters.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace ocr::ppocr {
namespace {

// A gutter is found by runs this wide; once found, a line whose run there is narrower (a
// full-width stop leaves part of its cell blank before the gutter) is cut there too.
constexpr float kMinGutterInHeights = 0.7f;
constexpr float kMinGutterPartInHeights = 0.4f;
constexpr int kMinLinesPerGutter = 3;

struct Run {
  int box;
  int from, to;  // picture x, end exclusive
  bool wide;     // wide enough to find a gutter
};

// Runs without ink between the first and the last ink of one line box.
void blank_runs(const cv::Mat& grey, const cv::Rect& box, int index, std::vector<Run>& out) {
  cv::Mat ink;
  // Otsu inside the line separates its text from its own background, which the detector's margin
  // shows along the box's top and bottom rows.
  cv::threshold(grey(box), ink, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  int border = cv::countNonZero(ink.row(0)) + cv::countNonZero(ink.row(ink.rows - 1));
  if (border > ink.cols) cv::bitwise_not(ink, ink);
  cv::Mat columns;
  cv::reduce(ink, columns, 0, cv::REDUCE_MAX);
  const int wide = std::max(2, static_cast<int>(kMinGutterInHeights * box.height));
  const int min_width = std::max(2, static_cast<int>(kMinGutterPartInHeights * box.height));
  int first = -1, last = -1;
  for (int x = 0; x < columns.cols; ++x) {
    if (columns.at<uchar>(0, x) == 0) continue;
    if (first < 0) first = x;
    last = x;
  }
  for (int x = first + 1, start = -1; first >= 0 && x <= last; ++x) {
    bool blank = columns.at<uchar>(0, x) == 0;
    if (blank && start < 0) start = x;
    if (!blank && start >= 0) {
      if (x - start >= min_width) {
        out.push_back({index, box.x + start, box.x + x, x - start >= wide});
      }
      start = -1;
    }
  }
}

}  // namespace

std::vector<std::vector<Gutter>> gutter_cuts(const cv::Mat& grey,
                                             const std::vector<cv::Rect>& boxes) {
  std::vector<std::vector<Gutter>> cuts(boxes.size());
  std::vector<Run> runs;
  const cv::Rect frame(0, 0, grey.cols, grey.rows);
  for (size_t i = 0; i < boxes.size(); ++i) {
    cv::Rect box = boxes[i] & frame;
    if (box.width > 2 && box.height > 2) blank_runs(grey, box, static_cast<int>(i), runs);
  }
  auto overlap = [](const Run& a, const Run& b) {
    return std::min(a.to, b.to) > std::max(a.from, b.from);
  };
  std::vector<bool> cut(runs.size(), false);
  for (const Run& seed : runs) {
    if (!seed.wide) continue;
    // The lines whose own wide blank runs share some of this one's width.
    std::vector<int> lines;
    for (const Run& other : runs) {
      if (other.wide && overlap(seed, other) &&
          std::find(lines.begin(), lines.end(), other.box) == lines.end()) {
        lines.push_back(other.box);
      }
    }
    if (static_cast<int>(lines.size()) < kMinLinesPerGutter) continue;
    for (size_t k = 0; k < runs.size(); ++k) cut[k] = cut[k] || overlap(seed, runs[k]);
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    if (cut[k]) cuts[runs[k].box].push_back({runs[k].from, runs[k].to});
  }
  for (auto& list : cuts) {
    std::sort(list.begin(), list.end(),
              [](const Gutter& a, const Gutter& b) { return a.from < b.from; });
  }
  return cuts;
}

}  // namespace ocr::ppocr
