// Reading a picture as a table ("--table"): its grid, and the text of every cell read by the
// engine's own recognisers.
#pragma once

#include <string>

#include "image.h"
#include "languages.h"

namespace ocr {

// The engine's document with its "table" member (docs/engine.md). The text is read once over the
// whole picture with the rules painted out (Tesseract's words, or the lines of the text networks
// for lists led by Simplified Chinese) and parted among the cells by position; a piece of text
// that runs over a rule into the next cell is read again cell by cell, and a cell with ink but no
// text is read on its own. Throws EngineError like text recognition.
std::string recognize_table(const LanguagePlan& plan, const std::string& data_dir,
                            const DecodedImage& image);

}  // namespace ocr
