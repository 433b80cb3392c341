#include "table_rules.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace ocr {
namespace {

constexpr int kDefaultTextHeight = 16;
constexpr double kHorizontalInHeights = 2.0;
constexpr double kVerticalInHeights = 1.6;
// Dark is this much darker than the mean of its neighbourhood: light grey rules on white count,
// the grain of paper and the ringing of JPEG do not.
constexpr double kInkContrast = 12;
constexpr int kMinElongation = 4;  // a rule is at least this many times longer than thick

// The straight strokes of `binary` at least `length` long along one axis.
std::vector<Segment> strokes(const cv::Mat& binary, bool horizontal, int length, int max_thickness,
                             cv::Mat& mask) {
  cv::Size size = horizontal ? cv::Size(length, 1) : cv::Size(1, length);
  cv::Mat opened;
  cv::morphologyEx(binary, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, size));
  cv::Mat labels, stats, centroids;
  int count = cv::connectedComponentsWithStats(opened, labels, stats, centroids, 8, CV_32S);
  std::vector<Segment> out;
  std::vector<uchar> kept(static_cast<size_t>(count), 0);
  for (int i = 1; i < count; ++i) {
    int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    int along = horizontal ? w : h, across = horizontal ? h : w;
    // The stroke's own thickness: its pixels over its length (a slight slant widens the box).
    int thickness = std::max(1, stats.at<int>(i, cv::CC_STAT_AREA) / std::max(1, along));
    if (thickness > max_thickness || along < kMinElongation * across / 2 ||
        along < kMinElongation * thickness) {
      continue;
    }
    kept[i] = 255;
    if (horizontal) {
      out.push_back({y + h / 2, x, x + w, thickness});
    } else {
      out.push_back({x + w / 2, y, y + h, thickness});
    }
  }
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels.ptr<int>(y);
    uchar* row = mask.ptr<uchar>(y);
    for (int x = 0; x < labels.cols; ++x) row[x] |= kept[label[x]];
  }
  return out;
}

}  // namespace

Rules find_rules(const cv::Mat& grey, int text_height) {
  if (text_height <= 0) text_height = kDefaultTextHeight;
  Rules rules;
  cv::Mat binary;
  const int block = std::max(15, text_height * 2) | 1;
  cv::adaptiveThreshold(grey, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block,
                        kInkContrast);
  rules.mask = cv::Mat::zeros(grey.size(), CV_8UC1);
  const int max_thickness = std::max(6, text_height / 2);
  rules.horizontal =
      strokes(binary, true, std::max(12, static_cast<int>(kHorizontalInHeights * text_height)),
              max_thickness, rules.mask);
  rules.vertical =
      strokes(binary, false, std::max(10, static_cast<int>(kVerticalInHeights * text_height)),
              max_thickness, rules.mask);
  // The antialiased edge of a rule is lighter than its core and stays outside the opened strokes.
  cv::dilate(rules.mask, rules.mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  rules.ink = binary & ~rules.mask;
  return rules;
}

cv::Mat without_rules(const cv::Mat& grey, const Rules& rules) {
  cv::Mat out = grey.clone();
  out.setTo(255, rules.mask);
  return out;
}

}  // namespace ocr
