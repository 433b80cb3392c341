#include "document.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace ocr {

std::string render_document(const std::vector<TextLine>& lines, int width, int height) {
  nlohmann::ordered_json doc;
  doc["lines"] = nlohmann::ordered_json::array();
  for (const auto& line : lines) {
    nlohmann::ordered_json item;
    item["text"] = line.text;
    // Three decimals are plenty and keep the document short.
    item["confidence"] = std::round(line.confidence * 1000.0) / 1000.0;
    item["boundingBox"] = {{line.left, line.top}, {line.width, line.height}};
    doc["lines"].push_back(std::move(item));
  }
  doc["size"] = {{"width", width}, {"height", height}};
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ocr
