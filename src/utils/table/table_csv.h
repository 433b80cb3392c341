// A grid as comma-separated text: one record per row, fields quoted as RFC 4180 asks (a field
// holding a comma, a double quote or a line break is enclosed in double quotes, its double quotes
// doubled). A spanning cell's text stands in its top-left position and the positions it covers
// are empty, as a spreadsheet's own CSV export has it. Records end with "\n".
#pragma once

#include <string>

#include "utils/table/table_grid.h"

namespace vextral {

std::string table_to_csv(const TableGrid& grid);

}  // namespace vextral
