// One line (or word, or cell) of recognised text with its box: what every recogniser of the engine
// gives back, Tesseract and the text networks alike.
#pragma once

#include <string>

namespace ocr {

struct TextLine {
  std::string text;
  double confidence = 0;  // 0..1
  int left = 0, top = 0, width = 0, height = 0;
};

}  // namespace ocr
