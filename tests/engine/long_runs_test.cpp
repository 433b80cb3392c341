// Long runs found by hand against OpenCV's own opening: the table's rules must not move by a pixel.
#include "long_runs.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

cv::Mat opened(const cv::Mat& binary, bool horizontal, int length) {
  cv::Mat out;
  cv::morphologyEx(binary, out, cv::MORPH_OPEN,
                   cv::getStructuringElement(
                       cv::MORPH_RECT, horizontal ? cv::Size(length, 1) : cv::Size(1, length)));
  return out;
}

TEST(LongRuns, SameAsOpeningWithALine) {
  cv::RNG random(19);
  // Sparse specks, dense noise and lines of every length, many of them cut by the picture's edge.
  for (int picture = 0; picture < 40; ++picture) {
    const int rows = 5 + random.uniform(0, 60), cols = 5 + random.uniform(0, 60);
    cv::Mat binary(rows, cols, CV_8UC1);
    random.fill(binary, cv::RNG::UNIFORM, 0, 256);
    cv::threshold(binary, binary, picture % 2 ? 40 : 200, 255, cv::THRESH_BINARY);
    for (int line = 0; line < 12; ++line) {
      const int x = random.uniform(-10, cols), y = random.uniform(-10, rows);
      const int span = random.uniform(1, 70);
      cv::line(binary, {x, y}, line % 2 ? cv::Point(x + span, y) : cv::Point(x, y + span), 255);
    }
    for (int length : {1, 2, 3, 4, 7, 12, 30, 61, 200}) {
      for (bool horizontal : {true, false}) {
        SCOPED_TRACE(testing::Message() << picture << " " << cols << "x" << rows << " length "
                                        << length << (horizontal ? " across" : " down"));
        const cv::Mat ours = ocr::long_runs(binary, horizontal, length);
        EXPECT_EQ(cv::countNonZero(ours != opened(binary, horizontal, length)), 0);
      }
    }
  }
}

TEST(LongRuns, KeepsOnlyRunsAsLongAsTheLine) {
  cv::Mat binary = cv::Mat::zeros(9, 40, CV_8UC1);
  binary(cv::Rect(5, 2, 20, 1)).setTo(255);  // a rule
  binary(cv::Rect(5, 5, 19, 1)).setTo(255);  // one pixel too short
  const cv::Mat out = ocr::long_runs(binary, true, 20);
  EXPECT_EQ(cv::countNonZero(out.row(2)), 20);
  EXPECT_EQ(cv::countNonZero(out.row(5)), 0);
  EXPECT_EQ(cv::countNonZero(ocr::long_runs(binary.t(), false, 20) != out.t()), 0);
}

}  // namespace
