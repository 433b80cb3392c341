// The engine's output document.
#pragma once

#include <string>
#include <vector>

#include "recognizer.h"

namespace ocr {

// {"lines":[{"text","confidence","boundingBox":[[left,top],[width,height]]}],
//  "size":{"width","height"}} on one line; text that is not valid UTF-8 is replaced, never thrown.
std::string render_document(const std::vector<TextLine>& lines, int width, int height);

}  // namespace ocr
