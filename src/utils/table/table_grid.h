// The grid of a table as the engine reads it with "--table": rows and columns, and the cells that
// cover them, each with its spans and text. A document without a table (an engine that was not
// asked, or an older one) gives one cell per text line in one column.
#pragma once

#include <string>
#include <vector>

#include "utils/result.h"

namespace vextral {

struct TableCell {
  int row = 0;
  int column = 0;
  int row_span = 1;
  int column_span = 1;
  std::string text;
};

struct TableGrid {
  int rows = 0;
  int columns = 0;
  std::vector<TableCell> cells;  // row-major order of their top-left corners
};

// Bounds of a grid we accept: a recognised table is far smaller, and the workbook and the pages
// that show it need the whole grid in memory.
inline constexpr int kMaxTableRows = 10000;
inline constexpr int kMaxTableColumns = 1000;
inline constexpr long kMaxTableArea = 250000;

// The grid of the engine's document: its "table" member when there is one, else its "lines".
// Fails on a document that is not JSON, on cells outside the grid or over one another, and on a
// grid past the bounds above.
Result<TableGrid> table_from_engine(const std::string& engine_output);

}  // namespace vextral
