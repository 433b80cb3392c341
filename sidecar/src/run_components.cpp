#include "run_components.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace ocr {

std::vector<Run> runs_of(const cv::Mat& binary) {
  CV_Assert(binary.type() == CV_8UC1);
  std::vector<Run> out;
  for (int y = 0; y < binary.rows; ++y) {
    const uchar* row = binary.ptr<uchar>(y);
    for (int x = 0; x < binary.cols;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int from = x;
      while (x < binary.cols && row[x]) ++x;
      out.push_back({y, from, x});
    }
  }
  return out;
}

// By hand: OpenCV labels every pixel of the picture, and the rules of a table are a few hundred
// runs among a million pixels; joining the runs that touch is all the work there is.
Shapes shapes_of(const cv::Mat& binary) {
  Shapes out;
  out.runs = runs_of(binary);
  const auto& runs = out.runs;
  std::vector<int> parent(runs.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto unite = [&](int a, int b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  };
  // Runs of neighbouring rows touch when they overlap or meet at a corner. [above_begin,
  // above_end) are the runs of the row above the current one (empty when it has none).
  const int count = static_cast<int>(runs.size());
  int above_begin = 0, above_end = 0, row_begin = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && runs[i].y != runs[i - 1].y) {
      const bool adjacent = runs[i].y == runs[i - 1].y + 1;
      above_begin = adjacent ? row_begin : i;
      above_end = i;
      row_begin = i;
    }
    // (Runs above that end left of this one end left of the next one too.)
    while (above_begin < above_end && runs[above_begin].to < runs[i].from) ++above_begin;
    for (int j = above_begin; j < above_end && runs[j].from <= runs[i].to; ++j) unite(i, j);
  }
  // The shapes in OpenCV's order: by the first 2 x 2 block that holds a pixel of theirs.
  std::vector<int> shape_of_root(runs.size(), -1);
  std::vector<std::tuple<int, int, int>> firsts;  // block row, block column, root
  for (size_t i = 0; i < runs.size(); ++i) {
    const int root = find(static_cast<int>(i));
    const std::tuple<int, int, int> first{runs[i].y / 2, runs[i].from / 2, root};
    if (shape_of_root[root] < 0) {
      shape_of_root[root] = static_cast<int>(firsts.size());
      firsts.push_back(first);
    } else if (first < firsts[shape_of_root[root]]) {
      firsts[shape_of_root[root]] = first;
    }
  }
  std::vector<int> order(firsts.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return firsts[a] < firsts[b]; });
  std::vector<int> rank(firsts.size());
  for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<int>(k);
  out.shapes.resize(firsts.size());
  std::vector<int> right(firsts.size(), -1), bottom(firsts.size(), -1);
  for (size_t i = 0; i < runs.size(); ++i) {
    const int k = rank[shape_of_root[find(static_cast<int>(i))]];
    Shape& shape = out.shapes[k];
    if (shape.runs.empty()) {
      shape.left = runs[i].from;
      shape.top = runs[i].y;
    }
    shape.left = std::min(shape.left, runs[i].from);
    right[k] = std::max(right[k], runs[i].to);
    bottom[k] = std::max(bottom[k], runs[i].y + 1);
    shape.area += runs[i].to - runs[i].from;
    shape.runs.push_back(static_cast<int>(i));
  }
  for (size_t k = 0; k < out.shapes.size(); ++k) {
    out.shapes[k].width = right[k] - out.shapes[k].left;
    out.shapes[k].height = bottom[k] - out.shapes[k].top;
  }
  return out;
}

}  // namespace ocr
