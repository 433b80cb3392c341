/*
 * Turns the OCR engine's JSON lines into paragraphs by deciding after which lines a line feed
 * belongs. Paragraph::from validates and reads each line, and reconstruct first measures
 * languages, character counts and widths, then either breaks every line by a whole-text rule or
 * applies per-line position rules. output then writes the lines with lineFeed and lang plus a
 * joined text_all. format_json is the plain path: it keeps the lines unchanged and ends every
 * line's text with a newline.
 */
#include "utils/paragraph/paragraph.h"

#include <cmath>
#include <limits>

#include "utils/paragraph/language.h"
#include "utils/paragraph/unicode_regex.h"
#include "utils/text.h"

namespace vextral {
namespace {

using json = nlohmann::ordered_json;

// The patterns of the rules, as the rules were tuned with them. The punctuation class is kept
// verbatim, "|" separators and all: within brackets "|-|" is a range from "|" to "|", so the
// ASCII hyphen is not part of it.
const UnicodeRegex& quote_pattern() {
  static const UnicodeRegex r(R"(["|“](?P<s>[^"“”]+?)["|”])");
  return r;
}
const UnicodeRegex& lead_strip_pattern() {
  // Has no anchor, so replace_all removes white space and opening brackets anywhere in the line,
  // e.g. " (3) x" becomes "3)x" before the numbered test.
  static const UnicodeRegex r(R"([\s(\[（]+)");
  return r;
}
const UnicodeRegex& numbered_pattern() {
  static const UnicodeRegex r(R"(^[\d\*·ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ]+)");
  return r;
}
const UnicodeRegex& bullet_pattern() {
  // Like numbered_pattern but without digits; used per line, so a line starting with a plain
  // number does not break on this rule.
  static const UnicodeRegex r(R"(^[\*·ⅠⅡⅢⅣⅤⅥⅦⅧⅨⅩ]+)");
  return r;
}
const UnicodeRegex& punctuation_run_pattern() {
  static const UnicodeRegex r(
      R"([,|.|;|:|?|!|…|-|~|(|)|，|。|、|；|：|？|！|……|—|～|（|）|』|『|」|「|”|“]+)");
  return r;
}

// Builds a new string in one pass, so a replacement that contains from, such as "…" to "……", is
// not matched again.
void replace_every(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// Full-width punctuation and curly quotes for a Chinese or Japanese line.
void normalise_cjk_punctuation(std::string& text) {
  static constexpr std::pair<std::string_view, std::string_view> kSwaps[] = {
      {",", "，"}, {";", "；"}, {":", "："}, {"?", "？"}, {"!", "！"},
      {"…", "……"}, {"-", "—"},  {"~", "～"}, {"(", "（"}, {")", "）"},
  };
  for (const auto& [from, to] : kSwaps) replace_every(text, from, to);
  text = quote_pattern().replace_all(text, "“${s}”");
}

bool is_numbered(const std::string& text, const UnicodeRegex& pattern) {
  return pattern.search(lead_strip_pattern().replace_all(text, ""));
}

// A JSON array of at least two numbers, read as doubles.
std::optional<Point> read_pair(const json& v) {
  if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return std::nullopt;
  return Point{v[0].get<double>(), v[1].get<double>()};
}

// index only numbers the error message; any bad line makes Paragraph::from fail as a whole.
Result<LineResult> read_line(const json& item, std::size_t index) {
  auto where = [index](const char* what) {
    return make_error("invalid engine output: line " + std::to_string(index) + " " + what);
  };
  if (!item.is_object()) return where("is not an object");
  LineResult line;
  auto conf = item.find("confidence");
  if (conf == item.end() || !conf->is_number()) return where("has no numeric confidence");
  line.confidence = conf->get<double>();

  auto box = item.find("boundingBox");
  if (box == item.end() || !box->is_array() || box->size() < 2)
    return where("has no bounding box of two pairs");
  auto origin = read_pair((*box)[0]);
  auto extent = read_pair((*box)[1]);
  if (!origin || !extent) return where("has no bounding box of two pairs");
  // The raw boundingBox is kept to be echoed unchanged by output, while its first two pairs are
  // read as left/top and width/height.
  line.boundingBox = *box;
  std::tie(line.left, line.top) = *origin;
  std::tie(line.width, line.height) = *extent;
  // Corners are inclusive pixel positions clockwise from top-left: a box at (10,20) of size 100x30
  // gives right 109 and bottom 49.
  double right = line.left + line.width - 1;
  double bottom = line.top + line.height - 1;
  line.corners = {Point{line.left, line.top}, Point{right, line.top}, Point{right, bottom},
                  Point{line.left, bottom}};

  auto text = item.find("text");
  // A missing text, or one that is neither string nor number, leaves the line's text empty instead
  // of failing.
  if (text != item.end()) {
    if (text->is_string())
      line.text = text->get<std::string>();
    else if (text->is_number())
      line.text = plain_number_text(*text);
  }
  return line;
}

Result<json> parse_document(std::string_view engine_output) {
  json doc = json::parse(engine_output, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return make_error("invalid engine output: not a JSON document");
  return doc;
}

// The engine's "size" member, null when missing (or when the document is no object).
json size_of(const json& doc) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find("size");
  return it == doc.end() ? json(nullptr) : *it;
}

const json* lines_of(const json& doc) {
  if (!doc.is_object()) return nullptr;
  auto it = doc.find("lines");
  return it != doc.end() && it->is_array() ? &*it : nullptr;
}

// Returns the straight-line distance and passes back dx = a.x - b.x, whose sign the line rules use
// to choose which line to break.
double distance(Point a, Point b, double& dx) {
  dx = a.first - b.first;
  return std::hypot(dx, a.second - b.second);
}

}  // namespace

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  // Counts code points by skipping continuation bytes (10xxxxxx): "中a" is 4 bytes but 2 chars.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string plain_number_text(const json& number) {
  if (number.is_number_integer()) return number.dump();
  return number_to_plain_text(number.get<double>());
}

Result<Paragraph> Paragraph::from(std::string_view engine_output) {
  auto doc = parse_document(engine_output);
  if (!doc) return Error{doc.error()};
  Paragraph p;
  p.size = size_of(*doc);
  if (const json* lines = lines_of(*doc)) {
    p.lines.reserve(lines->size());
    for (std::size_t i = 0; i < lines->size(); ++i) {
      auto line = read_line((*lines)[i], i);
      if (!line) return Error{line.error()};
      p.lines.push_back(std::move(*line));
    }
  }
  return p;
}

void Paragraph::bbreak_line(std::size_t index, std::string_view reason) {
  // Out-of-range indexes are ignored; a later call on the same line overwrites its reason.
  if (index >= lines.size()) return;
  lines[index].lineFeed = true;
  lines[index].reason = reason;
}

void Paragraph::bbreak_all_lines(std::string_view reason) {
  for (std::size_t i = 0; i < lines.size(); ++i) bbreak_line(i, reason);
}

void Paragraph::measure_lines() {
  std::uint64_t total_chars = 0;
  double total_width = 0;
  for (auto& line : lines) {
    line.lang = detect_language(line.text);
    // Punctuation is converted before counting and joining, so the counts and text see the
    // full-width forms, e.g. "…" becoming "……" adds a character.
    if (is_cmn_or_jpn(line.lang)) normalise_cjk_punctuation(line.text);
    std::uint64_t chars = count_chars(line.text);
    max_line_chars = std::max(max_line_chars, chars);
    total_chars += chars;
    total_width += line.width;
    text += line.text;
  }
  avg_char_width = 0;
  if (total_chars > 0) {
    // Truncated width per character: a total width of 500 over 40 characters gives 12; values at
    // or above the uint64 maximum saturate, and zero, negative or NaN leave 0.
    double avg = std::trunc(total_width / static_cast<double>(total_chars));
    if (avg >= 18446744073709551615.0)
      avg_char_width = std::numeric_limits<std::uint64_t>::max();
    else if (avg > 0)  // also false for NaN
      avg_char_width = static_cast<std::uint64_t>(avg);
  }
}

bool Paragraph::apply_global_rule() {
  if (!text.empty() && is_cmn_or_jpn(detect_language(text))) {
    double runs = static_cast<double>(punctuation_run_pattern().count(text));
    // Chinese or Japanese text whose punctuation runs make at most 3% of its characters breaks
    // every line, e.g. 2 runs in 100 chars (0.02).
    if (runs / static_cast<double>(count_chars(text)) <= 0.03) {
      bbreak_all_lines("has_few_symbol");
      return true;
    }
  }
  if (max_line_chars < 13) {
    bbreak_all_lines("max_line_words_count");
    return true;
  }
  if (!lines.empty()) {
    std::size_t numbered = 0;
    for (const auto& line : lines) numbered += is_numbered(line.text, numbered_pattern());
    // More than 70% numbered lines breaks all, e.g. 8 of 11 (0.73); 7 of 10 (exactly 0.7) does
    // not.
    if (static_cast<double>(numbered) / static_cast<double>(lines.size()) > 0.7) {
      bbreak_all_lines("start_with_num_all");
      return true;
    }
  }
  return false;
}

void Paragraph::apply_line_rules() {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineResult& line = lines[i];
    if (i > 0 && is_numbered(line.text, bullet_pattern())) bbreak_line(i, "if_start_with_num");
    // A first line shorter than 60% of the longest, e.g. 7 of 20 chars (0.35), gets a feed after
    // it.
    if (i == 0 && max_line_chars > 0 &&
        static_cast<double>(count_chars(line.text)) / static_cast<double>(max_line_chars) < 0.6)
      bbreak_line(0, "if_first_line_break");

    // Allowed corner gap: 2 average character widths for CJK lines, 6 otherwise, so an average of
    // 12 gives 24 or 72.
    double threshold = static_cast<double>(avg_char_width) * (is_cjk(line.lang) ? 2.0 : 6.0);
    // Distance checks are skipped after a line that already ends in a feed, including one set
    // earlier in this loop.
    if (i == 0 || lines[i - 1].lineFeed == true) continue;
    const LineResult& prev = lines[i - 1];

    double dx = 0;
    if (distance(line.corners[1], prev.corners[2], dx) >= threshold) {
      if (dx < 0)
        bbreak_line(i, "line:end_dist");
      else
        bbreak_line(i - 1, "next_line:end_dist");
    }
    // A line starting further right than the previous one (dx > 0, e.g. an indent) breaks the
    // previous line; one starting further left breaks the line two back, if any.
    if (distance(line.corners[0], prev.corners[3], dx) >= threshold) {
      if (dx > 0)
        bbreak_line(i - 1, "next_line:start_dist");
      else if (i >= 2)
        bbreak_line(i - 2, "next_next_line:start_dist");
    }
  }
}

json Paragraph::output() const {
  json out_lines = json::array();
  std::string text_all;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineResult& line = lines[i];
    json item;
    item["boundingBox"] = line.boundingBox;
    item["confidence"] = line.confidence;
    item["text"] = line.text;
    item["lineFeed"] = line.lineFeed.value_or(false);
    item["lang"] = line.lang ? json(*line.lang) : json(nullptr);
    out_lines.push_back(std::move(item));

    // A space joins two lines only when the earlier one has no feed and the current one has a
    // detected non-CJK language; CJK or undetected lines join directly.
    if (i > 0 && lines[i - 1].lineFeed != true && line.lang && !is_cjk(line.lang)) text_all += ' ';
    text_all += line.text;
    if (line.lineFeed == true) text_all += '\n';
  }
  json out;
  out["lines"] = std::move(out_lines);
  out["size"] = size;
  out["text_all"] = std::move(text_all);
  return out;
}

void Paragraph::reconstruct() {
  measure_lines();
  if (!apply_global_rule()) apply_line_rules();
  // Lines that no rule touched get an explicit false, so every line has a set value.
  for (auto& line : lines)
    if (!line.lineFeed) line.lineFeed = false;
}

json Paragraph::parse() && {
  reconstruct();
  return output();
}

Result<json> format_json(std::string_view engine_output) {
  auto doc = parse_document(engine_output);
  if (!doc) return Error{doc.error()};
  json out;
  std::string text_all;
  if (const json* lines = lines_of(*doc)) {
    for (const auto& item : *lines) {
      // A non-object item, or one without usable text, still adds an empty line, so text_all gets
      // one newline per engine line.
      auto text = item.is_object() ? item.find("text") : item.end();
      if (text != item.end() && text->is_string())
        text_all += text->get_ref<const std::string&>();
      else if (text != item.end() && text->is_number())
        text_all += plain_number_text(*text);
      text_all += '\n';
    }
    out["lines"] = *lines;
  } else {
    out["lines"] = nullptr;
  }
  out["size"] = size_of(*doc);
  out["text_all"] = std::move(text_all);
  return out;
}

}  // namespace vextral
