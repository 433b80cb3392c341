// Recognition of a prepared picture with Tesseract's LSTM models.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "languages.h"
#include "pix.h"
#include "text_line.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ocr {

class TesseractRecognizer {
 public:
  // Loads the primary languages (or takes a kept set); throws EngineError when one of them does
  // not load. The sets go back to the model cache with the recognizer.
  TesseractRecognizer(LanguagePlan plan, std::string data_dir);
  ~TesseractRecognizer();

  // The lines of `grey` (dark text on light, 8 bpp) in reading order, in its own pixels. Call
  // once: the models are released on the way.
  std::vector<TextLine> recognize(Pix* grey);

  // Reads each of `lines` (boxes in `grey`'s pixels, found by another detector) as one line of
  // text; the boxes stay, texts and confidences are Tesseract's. A line standing upright
  // (vertical text) comes back with an empty text.
  std::vector<TextLine> read_lines(Pix* grey, std::vector<TextLine> lines);

  // The words of `grey` with their boxes, in Tesseract's reading order, in its own pixels (the
  // pieces of a table, which part its words by their own geometry). The primary script only.
  std::vector<TextLine> recognize_words(Pix* grey);

  // The text of one box of `grey`: read as one line, or as a block of lines joined with "\n".
  // Boxes of one picture read in a row share Tesseract's copy of it: `grey` must not change
  // between them.
  TextLine read_box(Pix* grey, const TextLine& box, bool block);

 private:
  std::unique_ptr<tesseract::TessBaseAPI> load(const std::string& codes);
  void try_other_script(Pix* grey, std::vector<TextLine>& lines);
  static std::string read_line(tesseract::TessBaseAPI& api, Pix* grey, const TextLine& line,
                               double& confidence, int pad = -1);
  // The same on the picture the set already holds, which it keeps.
  static std::string read_rectangle(tesseract::TessBaseAPI& api, Pix* grey, const TextLine& line,
                                    double& confidence, int pad);

  LanguagePlan plan_;
  std::string data_dir_;
  std::unique_ptr<tesseract::TessBaseAPI> primary_;
  std::unique_ptr<tesseract::TessBaseAPI> fallback_;  // the other Chinese script, when needed
  Pix* boxes_of_ = nullptr;  // the picture the primary set holds between calls of read_box
};

}  // namespace ocr
