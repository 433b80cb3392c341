/*
 * Builds the output JSON: every line with its rounded confidence and box, the picture size, then
 * the table's grid and cells when one is given.
 */
#include "document.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace ocr {

std::string render_document(const std::vector<TextLine>& lines, int width, int height,
                            const Table* table) {
  // ordered_json keeps insertion order: lines, then size, then table.
  nlohmann::ordered_json doc;
  doc["lines"] = nlohmann::ordered_json::array();
  for (const auto& line : lines) {
    nlohmann::ordered_json item;
    item["text"] = line.text;
    // Three decimals are plenty and keep the document short.
    item["confidence"] = std::round(line.confidence * 1000.0) / 1000.0;
    // The box is written as [[left,top],[width,height]].
    item["boundingBox"] = {{line.left, line.top}, {line.width, line.height}};
    doc["lines"].push_back(std::move(item));
  }
  doc["size"] = {{"width", width}, {"height", height}};
  if (table != nullptr) {
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    for (const auto& cell : table->cells) {
      nlohmann::ordered_json item;
      item["row"] = cell.row;
      item["column"] = cell.column;
      item["rowSpan"] = cell.row_span;
      item["columnSpan"] = cell.column_span;
      item["boundingBox"] = {{cell.left, cell.top}, {cell.width, cell.height}};
      item["text"] = cell.text;
      cells.push_back(std::move(item));
    }
    doc["table"] = {
        {"rows", table->rows}, {"columns", table->columns}, {"cells", std::move(cells)}};
  }
  // An indent of -1 gives one compact line. ensure_ascii false keeps UTF-8 text as it is, and the
  // replace handler substitutes invalid bytes rather than throwing.
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ocr
