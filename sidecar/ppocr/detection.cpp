#include "detection.h"

#include <algorithm>
#include <cmath>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace ocr::ppocr {
namespace {

int multiple_of_32(double side) {
  return std::max(32, static_cast<int>(std::lround(side / 32)) * 32);
}

// Mean of the map inside the polygon: a polygon mask over its bounding rectangle.
float mean_inside(const cv::Mat& map, const Quad& quad) {
  cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end()));
  bounds &= cv::Rect(0, 0, map.cols, map.rows);
  if (bounds.empty()) return 0;
  cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
  std::vector<cv::Point> corners;
  for (const auto& p : quad) {
    corners.emplace_back(static_cast<int>(std::lround(p.x)) - bounds.x,
                         static_cast<int>(std::lround(p.y)) - bounds.y);
  }
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{corners}, cv::Scalar(1));
  return static_cast<float>(cv::mean(map(bounds), mask)[0]);
}

}  // namespace

DetectionInput detection_input(const cv::Mat& bgr, int max_side, int text_height) {
  double ratio = std::min(1.0, static_cast<double>(max_side) / std::max(bgr.cols, bgr.rows));
  if (text_height > 0) {
    double enough = static_cast<double>(kDetectableTextHeight) / (text_height * ratio);
    ratio *= std::clamp(enough, 0.5, 1.0);
  }
  cv::Size size(multiple_of_32(bgr.cols * ratio), multiple_of_32(bgr.rows * ratio));
  cv::Mat scaled;
  cv::resize(bgr, scaled, size, 0, 0, cv::INTER_LINEAR);
  scaled.convertTo(scaled, CV_32FC3, 1.0 / 255);
  // The networks were trained on BGR pictures normalised with the RGB ImageNet figures in this
  // order.
  cv::subtract(scaled, cv::Scalar(0.485, 0.456, 0.406), scaled);
  cv::divide(scaled, cv::Scalar(0.229, 0.224, 0.225), scaled);
  DetectionInput input;
  input.blob = cv::dnn::blobFromImage(scaled);
  input.scale = cv::Size2f(static_cast<float>(bgr.cols) / size.width,
                           static_cast<float>(bgr.rows) / size.height);
  return input;
}

Quad ordered_corners(const cv::RotatedRect& rect) {
  std::array<cv::Point2f, 4> p;
  rect.points(p.data());
  std::sort(p.begin(), p.end(), [](auto a, auto b) { return a.x < b.x; });
  // The two leftmost points give the left edge, top first; likewise on the right.
  auto [tl, bl] = p[0].y <= p[1].y ? std::pair(p[0], p[1]) : std::pair(p[1], p[0]);
  auto [tr, br] = p[2].y <= p[3].y ? std::pair(p[2], p[3]) : std::pair(p[3], p[2]);
  return {tl, tr, br, bl};
}

std::vector<Quad> boxes_from_map(const cv::Mat& map, const BoxRule& rule) {
  cv::Mat bitmap = map > rule.map_threshold;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  std::vector<Quad> boxes;
  for (const auto& contour : contours) {
    if (contour.size() < 3) continue;
    cv::RotatedRect rect = cv::minAreaRect(contour);
    if (std::min(rect.size.width, rect.size.height) < rule.min_side) continue;
    if (mean_inside(map, ordered_corners(rect)) < rule.box_threshold) continue;
    // Growing the rectangle's polygon by area * ratio / perimeter on every side; for a rectangle
    // the round-joined offset polygon has exactly the grown rectangle as its minimal box.
    double area = rect.size.area();
    double perimeter = 2.0 * (rect.size.width + rect.size.height);
    auto grow = static_cast<float>(area * rule.unclip_ratio / perimeter);
    rect.size.width += 2 * grow;
    rect.size.height += 2 * grow;
    if (std::min(rect.size.width, rect.size.height) < rule.min_side + 2) continue;
    boxes.push_back(ordered_corners(rect));
  }
  return boxes;
}

}  // namespace ocr::ppocr
