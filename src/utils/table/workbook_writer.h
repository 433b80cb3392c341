// A grid as an .xlsx workbook of one sheet, written with libxlsxwriter: every cell's text as a
// text cell (never a formula or a number guessed from it), spanning cells as merged ranges,
// cells of several lines wrapped, and columns wide enough for their texts.
#pragma once

#include <string>

#include "utils/result.h"
#include "utils/table/table_grid.h"

namespace vextral {

// The workbook's bytes. Fails only when the library cannot write its files.
Result<std::string> table_to_workbook(const TableGrid& grid);

}  // namespace vextral
