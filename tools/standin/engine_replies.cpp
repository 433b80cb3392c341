/*
 * Parses the local engine's JSON line list into EngineLine boxes and reshapes them into several
 * services' reply bodies, plus a row/column grid for tables. Every output starts from the same
 * fields. corners() turns a box into four corner points, and number() keeps whole coordinates
 * integral, so all formats report identical geometry. ordered_json keeps keys in insertion order,
 * so replies serialise their fields in the order written here.
 */
#include "engine_replies.h"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

// The corners run top-left, top-right, bottom-right, bottom-left. For example, x=10, y=20, w=30,
// h=5 gives 10,20 40,20 40,25 10,25.
std::vector<double> corners(const EngineLine& l) {
  return {l.x, l.y, l.x + l.w, l.y, l.x + l.w, l.y + l.h, l.x, l.y + l.h};
}

// Whole pixels where the number is whole, as the services report them.
nlohmann::ordered_json number(double v) {
  // Thus 12.0 dumps as 12, while 12.5 stays a double.
  if (std::floor(v) == v) return static_cast<long long>(v);
  return v;
}

}  // namespace

vextral::Result<std::vector<EngineLine>> parse_engine_document(const std::string& json) {
  // The third argument disables exceptions; malformed text yields a discarded value instead.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("lines") ||
      !doc["lines"].is_array()) {
    return vextral::make_error("the engine's output is not a line document");
  }
  std::vector<EngineLine> lines;
  try {
    for (const auto& entry : doc["lines"]) {
      // at() throws on a missing key or index, and the catch below turns that into an error. The
      // box holds [x, y] followed by [w, h].
      const auto& box = entry.at("boundingBox");
      // The initializer follows EngineLine's field order: text, x, y, w, h.
      lines.push_back({entry.at("text").get<std::string>(), box.at(0).at(0).get<double>(),
                       box.at(0).at(1).get<double>(), box.at(1).at(0).get<double>(),
                       box.at(1).at(1).get<double>()});
    }
  } catch (const nlohmann::json::exception& e) {
    // One bad entry fails the whole document; no partial list is returned.
    return vextral::make_error(std::string("bad engine line: ") + e.what());
  }
  return lines;
}

bool has_cjk(const std::string& text) {
  // Lead bytes of the three-byte UTF-8 forms of U+3000..U+9FFF (CJK symbols, kana, ideographs)
  // and U+AC00..U+D7AF (Hangul).
  for (unsigned char c : text) {
    // Bytes are tested one at a time rather than as decoded code points, and one matching byte
    // anywhere is enough.
    if (c == 0xE3 || (c >= 0xE4 && c <= 0xE9) || (c >= 0xEA && c <= 0xED)) return true;
  }
  return false;
}

nlohmann::ordered_json youdao_result(const std::vector<EngineLine>& lines) {
  nlohmann::ordered_json regions = nlohmann::ordered_json::array();
  nlohmann::ordered_json region_lines = nlohmann::ordered_json::array();
  // Closes the current region only if it holds lines, so regions are never empty.
  auto flush = [&] {
    if (region_lines.empty()) return;
    regions.push_back({{"dir", "h"}, {"lines", region_lines}});
    region_lines = nlohmann::ordered_json::array();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const EngineLine& l = lines[i];
    if (i > 0) {
      const EngineLine& prev = lines[i - 1];
      // A new region starts when the space between the previous bottom and this top exceeds the
      // previous height. With a previous line at y=100, h=20, a line at y=150 (gap 30) splits,
      // while one at y=135 (gap 15) stays. Overlapping lines never split.
      if (l.y - (prev.y + prev.h) > prev.h) flush();
    }
    std::string box;
    // Values are joined with commas and no spaces, whole numbers printed without decimals.
    for (double v : corners(l)) box += (box.empty() ? "" : ",") + number(v).dump();
    region_lines.push_back(
        {{"boundingBox", box}, {"text", l.text}, {"lang", has_cjk(l.text) ? "zh-CHS" : "en"}});
  }
  // The last region is closed here; an empty input leaves the regions empty.
  flush();
  return {{"orientation", "UP"}, {"regions", regions}};
}

nlohmann::ordered_json xunfei_document(const std::vector<EngineLine>& lines) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const EngineLine& l : lines) {
    nlohmann::ordered_json position = nlohmann::ordered_json::array();
    for (double v : corners(l)) position.push_back(number(v));
    out.push_back({{"position", position}, {"text", l.text}});
  }
  return {{"lines", out}};
}

nlohmann::ordered_json baidu_reply(const std::vector<EngineLine>& lines, long long log_id) {
  nlohmann::ordered_json words = nlohmann::ordered_json::array();
  for (const EngineLine& l : lines) {
    const auto c = corners(l);
    nlohmann::ordered_json vertexes = nlohmann::ordered_json::array();
    for (int i = 0; i < 4; ++i)
      vertexes.push_back({{"x", number(c[2 * i])}, {"y", number(c[2 * i + 1])}});
    words.push_back({{"words", l.text},
                     {"location",
                      {{"left", number(l.x)},
                       {"top", number(l.y)},
                       {"width", number(l.w)},
                       {"height", number(l.h)}}},
                     {"vertexes_location", vertexes}});
  }
  return {{"log_id", log_id}, {"words_result_num", lines.size()}, {"words_result", words}};
}

nlohmann::ordered_json formula_data(const std::vector<EngineLine>& lines) {
  nlohmann::ordered_json regions = nlohmann::ordered_json::array();
  for (const EngineLine& l : lines) {
    regions.push_back(
        {{"type", "text"},
         {"recog", {{"content", " ifly-latex-begin " + l.text + " ifly-latex-end "}}}});
  }
  return {{"region", regions}};
}

Grid table_grid(const std::vector<EngineLine>& source) {
  // An empty input returns early, which keeps lefts.front() and the median below valid.
  if (source.empty()) return {};
  // The input is sorted as a copy, so the caller's order is untouched.
  std::vector<EngineLine> lines = source;
  std::sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return a.y + a.h / 2 < b.y + b.h / 2; });

  // Rows: a line whose centre lies inside the first line of the current row joins it.
  std::vector<std::vector<EngineLine>> rows;
  for (const EngineLine& l : lines) {
    const double centre = l.y + l.h / 2;
    if (!rows.empty()) {
      const EngineLine& first = rows.back().front();
      // Rows are compared with their first line, not the latest, so a row cannot creep downward. A
      // first line at y=100, h=20 accepts centres from 100 to 120.
      if (centre >= first.y && centre <= first.y + first.h) {
        rows.back().push_back(l);
        continue;
      }
    }
    rows.push_back({l});
  }

  // Columns: left edges closer than the median line height belong to one column.
  std::vector<double> lefts, heights;
  for (const EngineLine& l : lines) {
    lefts.push_back(l.x);
    heights.push_back(l.h);
  }
  std::sort(lefts.begin(), lefts.end());
  // The element at index size/2 is selected. For an even count this is the upper middle: heights
  // 10, 12, 20, 30 give 20.
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  // The gap is at least 1, so zero or tiny heights still let equal lefts cluster.
  const double gap = std::max(1.0, heights[heights.size() / 2]);
  std::vector<double> column_starts{lefts.front()};
  for (std::size_t i = 1; i < lefts.size(); ++i) {
    // Neighbours are compared pairwise, so a chain of close edges forms one column. With gap 20,
    // lefts 0, 15, 30 give one column starting at 0, while 0, 50 give two.
    if (lefts[i] - lefts[i - 1] > gap) column_starts.push_back(lefts[i]);
  }
  auto column_of = [&](double x) {
    std::size_t c = 0;
    while (c + 1 < column_starts.size() && column_starts[c + 1] <= x) ++c;
    return c;
  };

  Grid grid;
  for (auto& row : rows) {
    // Sorting by x makes text joined within a cell read left to right.
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    // Every row gets one cell per column; a column with no line in this row stays empty.
    std::vector<std::string> cells(column_starts.size());
    for (const EngineLine& l : row) {
      std::string& cell = cells[column_of(l.x)];
      cell += (cell.empty() ? "" : " ") + l.text;
    }
    grid.push_back(std::move(cells));
  }
  return grid;
}

}  // namespace standin
