// Text detection: the picture as the detection network wants it, and the boxes read from its map.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace ocr::ppocr {

using Quad = std::array<cv::Point2f, 4>;  // clockwise from the top-left corner

struct DetectionInput {
  cv::Mat blob;      // [1,3,H,W] normalised, H and W multiples of 32
  cv::Size2f scale;  // picture pixels per map pixel
};

// Text this many pixels high (as measured by the engine's glyph-height estimate) is still found
// reliably by the detection network; at 5 pixels lines break up and small text is missed.
inline constexpr int kDetectableTextHeight = 9;

// Scales a BGR picture so that its longer side is at most max_side (never enlarging) and both
// sides are multiples of 32, then normalises it with the ImageNet mean and deviation. When the
// picture's typical text height is known (text_height > 0), the picture is scaled down further
// until that text is kDetectableTextHeight pixels high, but to no less than half: the cost of
// detection grows with the pixels, and large text needs few of them.
DetectionInput detection_input(const cv::Mat& bgr, int max_side, int text_height = 0);

struct BoxRule {
  float map_threshold = 0.3f;
  float box_threshold = 0.6f;
  float unclip_ratio = 1.5f;
  int min_side = 3;
};

// Text boxes of a probability map [H,W] (CV_32F), in map pixels: the regions above the threshold,
// kept when their mean probability reaches box_threshold, grown by the unclip ratio (the network
// marks a shrunk kernel of each text line).
std::vector<Quad> boxes_from_map(const cv::Mat& map, const BoxRule& rule);

// Corners of a rectangle in the order top-left, top-right, bottom-right, bottom-left.
Quad ordered_corners(const cv::RotatedRect& rect);

}  // namespace ocr::ppocr
