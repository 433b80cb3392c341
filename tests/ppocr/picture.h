// Test pictures with known text, drawn with Debian's Noto CJK font.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

namespace ocr::ppocr::testing {

struct Text {
  std::string text;
  cv::Point origin;  // left end of the baseline
  int height;        // font size in pixels
  cv::Scalar colour = cv::Scalar(30, 30, 30);
};

// Faces of the Noto CJK collection.
enum class Face { simplified = 2, traditional = 3 };

inline cv::Mat draw(cv::Size size, const std::vector<Text>& texts,
                    cv::Scalar background = cv::Scalar(255, 255, 255),
                    Face face = Face::simplified) {
  static std::map<Face, cv::Ptr<cv::freetype::FreeType2>> fonts;
  auto& font = fonts[face];
  if (!font) {
    font = cv::freetype::createFreeType2();
    font->loadFontData("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                       static_cast<int>(face));
  }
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

}  // namespace ocr::ppocr::testing
