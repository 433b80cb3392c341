// Test pictures with known text, drawn with Debian's Noto CJK font.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

namespace vextral::ppocr::testing {

struct Text {
  std::string text;
  cv::Point origin;  // left end of the baseline
  int height;        // font size in pixels
  cv::Scalar colour = cv::Scalar(30, 30, 30);
};

inline cv::Mat draw(cv::Size size, const std::vector<Text>& texts,
                    cv::Scalar background = cv::Scalar(255, 255, 255)) {
  static cv::Ptr<cv::freetype::FreeType2> font = [] {
    auto f = cv::freetype::createFreeType2();
    f->loadFontData("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2);  // SC face
    return f;
  }();
  cv::Mat picture(size, CV_8UC3, background);
  for (const auto& t : texts)
    font->putText(picture, t.text, t.origin, t.height, t.colour, -1, cv::LINE_AA, true);
  return picture;
}

// The text without white space: spacing between Chinese and Latin words is a matter of style.
inline std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace vextral::ppocr::testing
