/*
 * Orders text boxes by cutting the page recursively. reading_order takes the median box height,
 * capped by a known gutter and at least 2, as the gap that parts columns. Cutter::read first
 * splits a group into columns at vertical gaps at least that wide and reads each in turn. Without
 * columns, it splits the group into bands at any horizontal gap and reads runs of neighbouring
 * bands that share columns together. Bands with no split are ordered row by row in read_leaf.
 */
#include "reading_order.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace ocr::ppocr {
namespace {

using Group = std::vector<int>;

struct Cutter {
  // A reference: a Cutter must not outlive the boxes it orders.
  const std::vector<cv::Rect>& boxes;
  int min_gap;

  // Groups of boxes between the gaps of their projection on one axis, in axis order.
  std::vector<Group> split(const Group& group, bool along_x, int gap) const {
    Group sorted = group;
    auto start = [&](int i) { return along_x ? boxes[i].x : boxes[i].y; };
    auto end = [&](int i) {
      return along_x ? boxes[i].x + boxes[i].width : boxes[i].y + boxes[i].height;
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return start(a) < start(b); });
    std::vector<Group> parts;
    // The farthest end reached by the current part. A box starts a new part when it begins at
    // least gap past it. Along x with gap 10, spans [0,50), [55,100) and [120,200) give two parts:
    // 5 joins and 20 splits.
    int reach = 0;
    for (int i : sorted) {
      if (parts.empty() || start(i) - reach >= gap) parts.emplace_back();
      parts.back().push_back(i);
      reach = parts.back().size() == 1 ? end(i) : std::max(reach, end(i));
    }
    return parts;
  }

  bool has_columns(const Group& group) const { return split(group, true, min_gap).size() > 1; }

  // Boxes on one band that overlap vertically: rows by their middle, each row left to right.
  void read_leaf(Group group, std::vector<int>& order) const {
    std::stable_sort(group.begin(), group.end(), [&](int a, int b) {
      const cv::Rect &ra = boxes[a], &rb = boxes[b];
      // Two boxes share a row when their middles differ by at most half the lower box's height.
      // With heights 20 and 30 and middles 100 and 108, 8 ≤ 10, so they are ordered left to right.
      int half = std::min(ra.height, rb.height) / 2;
      int ya = ra.y + ra.height / 2, yb = rb.y + rb.height / 2;
      if (std::abs(ya - yb) > half) return ya < yb;
      return ra.x < rb.x;
    });
    order.insert(order.end(), group.begin(), group.end());
  }

  void read(const Group& group, std::vector<int>& order) const {
    if (group.size() <= 1) {
      order.insert(order.end(), group.begin(), group.end());
      return;
    }
    auto columns = split(group, true, min_gap);
    if (columns.size() > 1) {
      for (const auto& column : columns) read(column, order);
      return;
    }
    // A gap of 1 means boxes that touch or overlap vertically share a band; only a clear pixel row
    // separates bands.
    auto bands = split(group, false, 1);
    if (bands.size() == 1) {
      read_leaf(group, order);
      return;
    }
    Group merged = bands.front();
    for (size_t i = 1; i < bands.size(); ++i) {
      Group joined = merged;
      joined.insert(joined.end(), bands[i].begin(), bands[i].end());
      // Bands are joined while the union still splits into columns. A band that removes the
      // columns, such as a full-width title, ends the run, and the run is read before the band
      // begins the next one.
      if (has_columns(joined)) {
        merged = std::move(joined);
      } else {
        read(merged, order);
        merged = bands[i];
      }
    }
    read(merged, order);
  }
};

int median_height(const std::vector<cv::Rect>& boxes) {
  std::vector<int> heights;
  for (const auto& box : boxes) heights.push_back(box.height);
  // Takes the upper median for even counts; reading_order never calls this with no boxes.
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  return heights[heights.size() / 2];
}

}  // namespace

std::vector<int> reading_order(const std::vector<cv::Rect>& boxes, int gutter) {
  std::vector<int> order;
  if (boxes.empty()) return order;
  Group all(boxes.size());
  std::iota(all.begin(), all.end(), 0);
  // Words of one line stand about a character apart; columns further.
  int min_gap = median_height(boxes);
  // A gutter of 0 means none was found.
  if (gutter > 0) min_gap = std::min(min_gap, gutter);
  Cutter cutter{boxes, std::max(2, min_gap)};
  cutter.read(all, order);
  return order;
}

}  // namespace ocr::ppocr
