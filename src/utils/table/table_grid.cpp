/*
 * Turns the engine's JSON answer into a TableGrid. The "table" member is preferred, and its cells
 * are checked against the grid's bounds and for overlap; otherwise the "lines" fall back into one
 * column. Bad or oversized input yields an error rather than a partial grid.
 */
#include "utils/table/table_grid.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vextral {
namespace {

using json = nlohmann::json;

// Accepts only integers in 0..1e9, so a negative or huge value counts as missing; the cap also
// keeps row + span within int (at most 2e9).
std::optional<int> int_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<long long>();
  if (value < 0 || value > 1'000'000'000) return std::nullopt;
  return static_cast<int>(value);
}

// A missing or non-string "text" becomes an empty cell text, not an error.
std::string text_member(const json& object) {
  auto it = object.find("text");
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<TableGrid> grid_of_lines(const json& document) {
  auto lines = document.find("lines");
  if (lines == document.end() || !lines->is_array())
    return make_error("the engine's answer has neither a table nor lines");
  TableGrid grid;
  for (const auto& line : *lines) {
    // Non-object lines are skipped without taking a row, so rows number only the usable lines.
    if (!line.is_object()) continue;
    if (grid.rows >= kMaxTableRows) return make_error("the table is too large");
    grid.cells.push_back(TableCell{grid.rows++, 0, 1, 1, text_member(line)});
  }
  // One column when there is a line; a document with no usable lines gives a 0 by 0 grid.
  grid.columns = grid.rows > 0 ? 1 : 0;
  return grid;
}

Result<TableGrid> grid_of_table(const json& table) {
  if (!table.is_object()) return make_error("the engine's table is not an object");
  auto rows = int_member(table, "rows");
  auto columns = int_member(table, "columns");
  auto cells = table.find("cells");
  if (!rows || !columns || cells == table.end() || !cells->is_array())
    return make_error("the engine's table lacks rows, columns or cells");
  // Area is multiplied as long: 10000 rows by 1000 columns passes both single limits, but its
  // 10,000,000 positions exceed kMaxTableArea.
  if (*rows > kMaxTableRows || *columns > kMaxTableColumns ||
      static_cast<long>(*rows) * *columns > kMaxTableArea)
    return make_error("the table is too large");

  TableGrid grid{*rows, *columns, {}};
  // One flag per grid position, set as each cell's span is walked, so a second cell reaching a
  // covered position is caught as an overlap.
  std::vector<bool> taken(static_cast<size_t>(grid.rows) * grid.columns, false);
  for (const auto& item : *cells) {
    if (!item.is_object()) return make_error("the engine's table has a cell that is not an object");
    TableCell cell;
    auto row = int_member(item, "row"), column = int_member(item, "column");
    auto row_span = int_member(item, "rowSpan"), column_span = int_member(item, "columnSpan");
    if (!row || !column) return make_error("the engine's table has a cell without its place");
    cell.row = *row;
    cell.column = *column;
    // A span left out counts as 1; a span given as 0 fails the check below.
    cell.row_span = row_span.value_or(1);
    cell.column_span = column_span.value_or(1);
    cell.text = text_member(item);
    // Example: with rows = 3, a cell at row 1 with rowSpan 2 ends at row 3 and passes, while
    // rowSpan 3 would reach 4 and fail.
    if (cell.row_span < 1 || cell.column_span < 1 || cell.row + cell.row_span > grid.rows ||
        cell.column + cell.column_span > grid.columns)
      return make_error("the engine's table has a cell outside its grid");
    for (int r = cell.row; r < cell.row + cell.row_span; ++r) {
      for (int c = cell.column; c < cell.column + cell.column_span; ++c) {
        auto at = static_cast<size_t>(r) * grid.columns + c;
        if (taken[at]) return make_error("the engine's table has cells over one another");
        taken[at] = true;
      }
    }
    grid.cells.push_back(std::move(cell));
  }
  // Restores the row-major order of top-left corners that TableGrid promises, whatever order the
  // engine listed the cells in.
  std::sort(grid.cells.begin(), grid.cells.end(), [](const TableCell& a, const TableCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return grid;
}

}  // namespace

Result<TableGrid> table_from_engine(const std::string& engine_output) {
  // Parses without exceptions; malformed text comes back as a discarded value instead.
  json document = json::parse(engine_output, nullptr, false);
  if (document.is_discarded() || !document.is_object())
    return make_error("the engine's answer is not a JSON document");
  auto table = document.find("table");
  // A null "table" is treated like none and falls back to the lines.
  if (table != document.end() && !table->is_null()) return grid_of_table(*table);
  return grid_of_lines(document);
}

}  // namespace vextral
