// Lines found by hand against the same found with OpenCV's filters: not a pixel may differ.
#include "line_pixels.h"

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

// The faint lines as OpenCV's filters find them: a blur along the line, and the lighter side's
// average across it.
cv::Mat faint_with_filters(const cv::Mat& grey, bool horizontal, int length, int near, int reach,
                           double contrast) {
  cv::Mat values, along, padded;
  grey.convertTo(values, CV_32F);
  cv::blur(values, along, horizontal ? cv::Size(length, 1) : cv::Size(1, length), {-1, -1},
           cv::BORDER_REPLICATE);
  const int h = horizontal ? reach : 0, w = horizontal ? 0 : reach;
  cv::copyMakeBorder(along, padded, h, h, w, w, cv::BORDER_REPLICATE);
  auto shifted = [&](int by) {
    return padded(
        cv::Rect(w + (horizontal ? 0 : by), h + (horizontal ? by : 0), along.cols, along.rows));
  };
  cv::Mat before = cv::max(shifted(-near), shifted(-reach));
  cv::Mat after = cv::max(shifted(near), shifted(reach));
  cv::Mat sides = cv::min(before, after) - along, out;
  cv::compare(sides, contrast, out, cv::CMP_GE);
  return out;
}

TEST(FaintLines, SameAsBlurAndShiftedAverages) {
  cv::RNG random(6);
  // Grain over light paper with light grey lines, some at the picture's edge, and lengths that
  // make averages fall on the threshold (sums that are exact multiples of the contrast).
  for (int picture = 0; picture < 24; ++picture) {
    const int rows = 8 + random.uniform(0, 70), cols = 8 + random.uniform(0, 70);
    cv::Mat grey(rows, cols, CV_8UC1);
    random.fill(grey, cv::RNG::NORMAL, 220, picture % 3 == 0 ? 2 : 12);
    for (int line = 0; line < 6; ++line) {
      const int x = random.uniform(-5, cols), y = random.uniform(-5, rows);
      const int shade = 200 + random.uniform(0, 20);
      cv::line(grey, {x, y}, line % 2 ? cv::Point(x + 60, y) : cv::Point(x, y + 60), shade);
    }
    if (picture % 4 == 0) grey.setTo(214, grey < 217);  // flat areas: differences of exactly 6
    for (int length : {1, 6, 7, 12, 25, 90}) {
      for (auto [near, reach] : {std::pair{3, 3}, std::pair{3, 5}, std::pair{2, 2}}) {
        for (bool horizontal : {true, false}) {
          SCOPED_TRACE(testing::Message()
                       << picture << " length " << length << " near " << near << " reach " << reach
                       << (horizontal ? " across" : " down"));
          const cv::Mat ours = ocr::faint_lines(grey, horizontal, length, near, reach, 6);
          const cv::Mat theirs = faint_with_filters(grey, horizontal, length, near, reach, 6);
          EXPECT_EQ(cv::countNonZero(ours != theirs), 0);
        }
      }
    }
  }
}

TEST(FaintLines, FindsALightRuleOnGrainyPaperButNotTheEdgeOfABand) {
  cv::RNG random(7);
  cv::Mat grey(60, 120, CV_8UC1);
  random.fill(grey, cv::RNG::NORMAL, 225, 10);
  grey.row(20) -= 12;                    // a light rule, lost in the grain pixel by pixel
  grey(cv::Rect(0, 40, 120, 20)) -= 30;  // a shaded band below y = 40
  const cv::Mat found = ocr::faint_lines(grey, true, 24, 3, 5, 6);
  EXPECT_GT(cv::countNonZero(found.row(20)), 100);
  EXPECT_LT(cv::countNonZero(found.row(40)), 10);
  EXPECT_LT(cv::countNonZero(found.row(10)), 10);
}

}  // namespace
