// The engine's output document.
#pragma once

#include <string>
#include <vector>

#include "text_line.h"

namespace ocr {

// One cell of a table as the document gives it: grid position, spans, box in picture pixels and
// its lines joined with "\n".
struct TableCell {
  int row = 0, column = 0, row_span = 1, column_span = 1;
  int left = 0, top = 0, width = 0, height = 0;
  std::string text;
};

struct Table {
  int rows = 0, columns = 0;
  std::vector<TableCell> cells;  // row-major by top-left position
};

// {"lines":[{"text","confidence","boundingBox":[[left,top],[width,height]]}],
//  "size":{"width","height"}} on one line, with "table":{"rows","columns","cells":[...]} after
// them when a table is given; text that is not valid UTF-8 is replaced, never thrown.
std::string render_document(const std::vector<TextLine>& lines, int width, int height,
                            const Table* table = nullptr);

}  // namespace ocr
