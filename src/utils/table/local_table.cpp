/*
 * Recognises one picture's table through the engine and packs a grid as the cloud-shaped result.
 * The two steps are separate, so a caller can also turn the grid into other forms, such as CSV,
 * before or instead of the workbook.
 */
#include "utils/table/local_table.h"

#include "utils/files/base64.h"
#include "utils/table/workbook_writer.h"

namespace vextral {

Result<TableGrid> recognise_table(const EngineFn& engine, const std::string& lang,
                                  const std::string& dataurl) {
  EngineJob job;
  // Asks the engine for its table reading, so its JSON carries a "table" member that
  // table_from_engine turns into spans and cells.
  job.table = true;
  auto output = engine(lang, dataurl, job);
  if (!output) return make_error(output.error());
  return table_from_engine(*output);
}

Result<nlohmann::json> table_result(const TableGrid& grid) {
  auto workbook = table_to_workbook(grid);
  if (!workbook) return make_error(workbook.error());
  return nlohmann::json{{"base64", base64_encode(*workbook)}};
}

}  // namespace vextral
