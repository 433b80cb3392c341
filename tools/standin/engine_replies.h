// The local engine's lines in the reply shapes of the outside recognition services, so that the
// pages' adapters read real text from the stand-in engines.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.h"
#include "xlsx.h"

namespace standin {

struct EngineLine {
  std::string text;
  double x = 0, y = 0, w = 0, h = 0;
};

// Reads the engine's document {"lines": [{"text", "boundingBox": [[x, y], [w, h]]}], ...}.
vextral::Result<std::vector<EngineLine>> parse_engine_document(const std::string& json);

bool has_cjk(const std::string& text);

// Youdao: regions split at vertical gaps larger than a line, corners as "x1,y1,...,x4,y4".
nlohmann::ordered_json youdao_result(const std::vector<EngineLine>& lines);
// iFlytek text: the document {"lines": [{"position": [8 numbers], "text"}]} before Base64.
nlohmann::ordered_json xunfei_document(const std::vector<EngineLine>& lines);
// Baidu: {"words_result_num", "words_result": [{"words", "location", "vertexes_location"}]}.
nlohmann::ordered_json baidu_reply(const std::vector<EngineLine>& lines, long long log_id);
// iFlytek formula: one region per line, the line as LaTeX between the service's markers.
nlohmann::ordered_json formula_data(const std::vector<EngineLine>& lines);

// Cells of a table: lines grouped into rows by their vertical centres and into columns by
// clusters of their left edges.
Grid table_grid(const std::vector<EngineLine>& lines);

}  // namespace standin
