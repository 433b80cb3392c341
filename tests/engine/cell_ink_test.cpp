// Which cells left empty by the reading of the whole picture are worth reading on their own.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "table_rules.h"

namespace {

constexpr int kHeight = 21;  // the line height of the cells below
constexpr double kMinInk = 0.15 * kHeight * kHeight;

// The dark pixels of a cell 300 x 60 with `text` set in it, about a line high.
cv::Mat cell_with(const std::string& text) {
  cv::Mat ink = cv::Mat::zeros(60, 300, CV_8UC1);
  cv::putText(ink, text, {120, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.7, 255, 2);
  return ink;
}

TEST(CellInk, GlyphsAreWorthReadingSpecksAreNot) {
  struct Case {
    const char* text;
    bool holds;
  };
  for (const Case& c : {Case{"7", true}, Case{"ace", true}, Case{"Lisbon", true}, Case{"10", true},
                        Case{"-", false}, Case{"", false}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ocr::holds_glyph(cell_with(c.text), kHeight, kMinInk), c.holds);
  }
}

TEST(CellInk, GrainAndTheBlurredEdgesOfPaintedRulesAreNoText) {
  // What a photographed empty cell kept after its rules were painted out: some sixty specks of
  // grain (the sizes seen in one), together far more ink than a digit.
  const cv::Size specks[] = {{4, 3}, {5, 3}, {7, 2}, {4, 4}, {3, 5}, {2, 4}};
  cv::Mat ink = cv::Mat::zeros(61, 334, CV_8UC1);
  cv::RNG random(4);
  for (int speck = 0; speck < 60; ++speck) {
    const int x = 4 + (speck % 20) * 16 + random.uniform(0, 4), y = 4 + (speck / 20) * 18;
    ink(cv::Rect({x, y + random.uniform(0, 6)}, specks[speck % 6])).setTo(255);
  }
  ASSERT_GT(cv::countNonZero(ink), 2 * kMinInk);
  EXPECT_FALSE(ocr::holds_glyph(ink, kHeight, kMinInk));
  // The same grain with one digit among it is read.
  cv::putText(ink, "4", {150, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.7, 255, 2);
  EXPECT_TRUE(ocr::holds_glyph(ink, kHeight, kMinInk));
}

}  // namespace
