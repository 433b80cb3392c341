// Paragraph reconstruction of the local engine's output: decides for every recognised line
// whether a line feed follows it, so that wrapped lines of one paragraph run together while
// titles, list items, indented openers and paragraph ends keep their breaks. Also normalises the
// punctuation of Chinese and Japanese lines and builds the full text.
//
// Engine document: {"lines": [{"text", "confidence", "boundingBox": [[left, top], [width,
// height]]}], "size"}. Output: {"lines": [{"boundingBox", "confidence", "text", "lineFeed",
// "lang"}], "size", "text_all"}, members in exactly these orders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

using Point = std::pair<double, double>;

struct LineResult {
  std::string text;
  nlohmann::ordered_json boundingBox;  // as received, written back unchanged
  double confidence = 0;
  double left = 0, top = 0, width = 0, height = 0;
  // top-left, top-right, bottom-right, bottom-left (right = left + width - 1, and so on)
  std::array<Point, 4> corners{};
  std::optional<bool> lineFeed;  // unset until the reconstruction decides
  std::optional<std::string> lang;
  // Name of the rule that set lineFeed to true; for diagnostics and tests only.
  std::string reason;
};

class Paragraph {
 public:
  // Reads the engine's output text. Error: the text is not JSON, or a line lacks a numeric
  // "confidence" or a "boundingBox" of two pairs of numbers.
  static Result<Paragraph> from(std::string_view engine_output);

  // Runs the reconstruction and returns the output object. Consumes the paragraph.
  nlohmann::ordered_json parse() &&;
  // The reconstruction alone: afterwards every line's lineFeed is set.
  void reconstruct();
  nlohmann::ordered_json output() const;

  void bbreak_line(std::size_t index, std::string_view reason);
  void bbreak_all_lines(std::string_view reason);

  std::vector<LineResult> lines;
  nlohmann::ordered_json size;  // null when the engine gave none
  std::string text;             // all line texts after normalisation, no separators
  std::uint64_t max_line_chars = 0;
  std::uint64_t avg_char_width = 0;

 private:
  void measure_lines();      // phase 1
  bool apply_global_rule();  // phase 2; true when a rule decided every line
  void apply_line_rules();   // phase 3
};

// The plain formatter: the engine's lines unchanged, "size", and "text_all" with every line
// text followed by "\n". Error: the text is not JSON.
Result<nlohmann::ordered_json> format_json(std::string_view engine_output);

// Shortest plain decimal form of a number: no exponent, no trailing ".0" (42, 2.5, 0.0001).
std::string plain_number_text(const nlohmann::ordered_json& number);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

}  // namespace vextral
