#include "reading_order.h"

#include <gtest/gtest.h>

namespace vextral::ppocr {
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

}  // namespace
}  // namespace vextral::ppocr
