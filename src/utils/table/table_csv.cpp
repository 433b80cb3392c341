/*
 * Writes a grid as CSV text by first laying each cell's text into a row-major slot table, then
 * walking every slot in order. Slots no cell starts in, including those a span covers, stay empty
 * fields.
 */
#include "utils/table/table_csv.h"

#include <vector>

namespace vextral {
namespace {

// Example: a,b is written as "a,b", and a"b as "a""b"; text with none of the four characters goes
// out unquoted.
void append_field(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

}  // namespace

std::string table_to_csv(const TableGrid& grid) {
  // Assumes every cell lies inside the grid, as table_from_engine ensures; a grid of zero rows
  // gives an empty string.
  std::vector<const std::string*> at(static_cast<size_t>(grid.rows) * grid.columns, nullptr);
  for (const auto& cell : grid.cells)
    at[static_cast<size_t>(cell.row) * grid.columns + cell.column] = &cell.text;
  std::string out;
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      if (c > 0) out += ',';
      if (const std::string* text = at[static_cast<size_t>(r) * grid.columns + c])
        append_field(out, *text);
    }
    out += '\n';
  }
  return out;
}

}  // namespace vextral
