// Offline table recognition: the engine reads the picture's grid, the host writes it as a
// workbook. The `local_table` command and `--ocr --table` share these steps.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "utils/result.h"
#include "utils/server/upload_routes.h"
#include "utils/table/table_grid.h"

namespace vextral {

// The grid of one picture (a data URL). Error: the engine's own message, as text recognition
// gives it, or why its answer could not be read.
Result<TableGrid> recognise_table(const EngineFn& engine, const std::string& lang,
                                  const std::string& dataurl);

// {"base64": the workbook}, the shape of the cloud table result that the pages show and export.
Result<nlohmann::json> table_result(const TableGrid& grid);

}  // namespace vextral
