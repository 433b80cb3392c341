#include "reading_order.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "column_gutters.h"

namespace ocr::ppocr {
namespace {

struct Layout {
  const char* name;
  std::vector<cv::Rect> boxes;
  std::vector<int> order;
};

TEST(PpocrReadingOrder, ColumnsBandsAndRows) {
  const std::vector<Layout> layouts = {
      {"one column given bottom up",
       {{10, 80, 300, 20}, {10, 40, 280, 20}, {10, 0, 300, 20}},
       {2, 1, 0}},
      {"two columns with aligned rows",
       {{10, 0, 200, 20}, {300, 0, 200, 20}, {10, 30, 200, 20}, {300, 30, 200, 20}},
       {0, 2, 1, 3}},
      {"a title over two columns, a footer under them",
       {{10, 0, 490, 24},
        {10, 40, 200, 20},
        {300, 40, 200, 20},
        {10, 70, 200, 20},
        {300, 70, 200, 20},
        {10, 110, 490, 20}},
       {0, 1, 3, 2, 4, 5}},
      {"words of one row left to right",
       {{220, 2, 60, 18}, {10, 0, 60, 20}, {110, 1, 60, 20}},
       {1, 2, 0}},
      {"a side bar and a main area",
       {{200, 10, 300, 20}, {10, 10, 100, 20}, {10, 40, 100, 20}, {200, 40, 300, 20}},
       {1, 2, 0, 3}},
      {"nothing", {}, {}},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    EXPECT_EQ(reading_order(layout.boxes), layout.order);
  }
}

// A line of "characters" (dark blocks 16 pixels wide with 2-pixel spacing) from x, with the
// blank runs given as {after how many characters, how wide}.
cv::Rect draw_line(cv::Mat& page, int x, int y, int characters,
                   std::vector<std::pair<int, int>> gaps = {}) {
  const int left = x;
  for (int i = 0; i < characters; ++i) {
    for (auto [after, width] : gaps) {
      if (after == i) x += width;
    }
    cv::rectangle(page, cv::Rect(x, y + 2, 16, 16), cv::Scalar(20), cv::FILLED);
    x += 18;
  }
  return {left - 2, y, x - left + 4, 20};
}

TEST(PpocrColumnGutters, CutsOnlyGapsThatRunDownSeveralLines) {
  const struct {
    const char* name;
    std::vector<std::vector<std::pair<int, int>>> rows;  // the gaps of each line
    std::vector<int> cut_lines;                          // lines cut once
  } cases[] = {
      // A 20-pixel gutter after ten characters down three lines; the first line's gutter is
      // narrower (a full-width stop), found through the others.
      {"a gutter down three lines", {{{10, 10}}, {{10, 20}}, {{10, 20}}, {{10, 20}}}, {0, 1, 2, 3}},
      {"narrow runs find no gutter", {{{10, 10}}, {{10, 10}}, {{10, 20}}, {{10, 20}}}, {}},
      {"one wide gap is a label and its value", {{{10, 40}}, {}, {}}, {}},
      {"two lines are not yet columns", {{{10, 20}}, {{10, 20}}, {}}, {}},
      {"gaps in different places", {{{4, 20}}, {{10, 20}}, {{16, 20}}}, {}},
      {"word spaces", {{{3, 6}, {8, 6}}, {{3, 6}, {8, 6}}, {{3, 6}, {8, 6}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat page(140, 520, CV_8UC1, cv::Scalar(250));
    std::vector<cv::Rect> boxes;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      boxes.push_back(draw_line(page, 10, 10 + 30 * static_cast<int>(i), 20, c.rows[i]));
    }
    auto cuts = gutter_cuts(page, boxes);
    ASSERT_EQ(cuts.size(), boxes.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
      bool expected = std::count(c.cut_lines.begin(), c.cut_lines.end(), static_cast<int>(i)) > 0;
      ASSERT_EQ(cuts[i].size(), expected ? 1u : 0u) << "line " << i;
      if (expected) {
        // The cut lies inside the gap: after the tenth character, before the eleventh.
        EXPECT_GE(cuts[i][0].from, 10 + 10 * 18 - 2);
        EXPECT_LE(cuts[i][0].to, 10 + 10 * 18 + 20);
      }
    }
  }
}

}  // namespace
}  // namespace ocr::ppocr
