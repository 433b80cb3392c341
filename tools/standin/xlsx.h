// A minimal .xlsx workbook: one sheet of text and number cells, zipped in memory with libzip.
#pragma once

#include <string>
#include <vector>

#include "utils/result.h"

namespace standin {

using Grid = std::vector<std::vector<std::string>>;

// Column name of a zero-based index: 0 -> A, 25 -> Z, 26 -> AA.
std::string column_name(std::size_t index);
// The sheet XML; cells that read fully as decimal numbers are written as numbers.
std::string sheet_xml(const Grid& rows);
// The workbook file's bytes.
vextral::Result<std::string> make_xlsx(const Grid& rows);

}  // namespace standin
