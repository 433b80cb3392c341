// Shapes joined from runs against OpenCV's own labelling: the same shapes, boxes and order.
#include "run_components.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace {

TEST(RunShapes, SameShapesBoxesAndOrderAsOpenCv) {
  cv::RNG random(23);
  // Noise of every density (shapes touching only at corners, long snakes joining late, shapes
  // whose first pixels share a 2 x 2 block row), lines and blobs reaching the picture's edges.
  for (int picture = 0; picture < 60; ++picture) {
    // (Every tenth as large as a table picture, which OpenCV labels in stripes on threads.)
    const int most = picture % 10 ? 90 : 900;
    const int rows = 1 + random.uniform(0, most), cols = 1 + random.uniform(0, most);
    cv::Mat binary(rows, cols, CV_8UC1);
    random.fill(binary, cv::RNG::UNIFORM, 0, 256);
    cv::threshold(binary, binary, 60 + 3 * picture, 255, cv::THRESH_BINARY);
    for (int line = 0; line < picture % 7; ++line) {
      cv::line(binary, {random.uniform(-5, cols), random.uniform(-5, rows)},
               {random.uniform(0, cols + 5), random.uniform(0, rows + 5)}, 255);
    }
    SCOPED_TRACE(testing::Message() << "picture " << picture << " " << cols << "x" << rows);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
    const ocr::Shapes ours = ocr::shapes_of(binary);
    ASSERT_EQ(static_cast<int>(ours.shapes.size()), count - 1);
    for (int k = 0; k + 1 < count; ++k) {
      const ocr::Shape& shape = ours.shapes[k];
      EXPECT_EQ(shape.left, stats.at<int>(k + 1, cv::CC_STAT_LEFT));
      EXPECT_EQ(shape.top, stats.at<int>(k + 1, cv::CC_STAT_TOP));
      EXPECT_EQ(shape.width, stats.at<int>(k + 1, cv::CC_STAT_WIDTH));
      EXPECT_EQ(shape.height, stats.at<int>(k + 1, cv::CC_STAT_HEIGHT));
      EXPECT_EQ(shape.area, stats.at<int>(k + 1, cv::CC_STAT_AREA));
      for (int r : shape.runs) {
        const ocr::Run& run = ours.runs[r];
        EXPECT_EQ(cv::countNonZero(labels.row(run.y).colRange(run.from, run.to) != k + 1), 0);
      }
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
