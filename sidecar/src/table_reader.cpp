#include "table_reader.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "document.h"
#include "engine_error.h"
#include "line_text.h"
#include "network_recognition.h"
#include "picture_kind.h"
#include "pix_mat.h"
#include "prepare.h"
#include "table_grid.h"
#include "table_rules.h"
#include "tesseract_recognizer.h"

namespace ocr {
namespace {

// A cell that the reading of the whole picture left empty is read on its own when it holds
// at least this many dark pixels per square text height (a full stop is about a tenth), some of
// them in a shape as large as a glyph ...
constexpr double kMinInkInSquareHeights = 0.15;
// ... and its reading is kept when the recogniser is this sure of it.
constexpr double kMinLoneCellConfidence = 0.5;
// Rules turned by less than this (a tenth of a degree) run level enough.
constexpr double kMinTilt = 0.1 * 3.14159265358979323846 / 180.0;

Rect rect_of(const TextLine& line) {
  return {line.left, line.top, line.left + line.width, line.top + line.height};
}

TextLine line_at(const Rect& box) {
  return {"", 0, box.left, box.top, box.width(), box.height()};
}

// Where the text comes from: pieces of the whole picture, and single boxes read again.
class PieceReader {
 public:
  virtual ~PieceReader() = default;
  virtual std::vector<TextLine> pieces() = 0;
  // Whether the pieces are phrases parted at wide blanks (else words).
  virtual bool phrases() const = 0;
  // The text of one box: one line, or a block of lines joined with "\n".
  virtual TextLine read(const Rect& box, bool block) = 0;
};

class TesseractPieces : public PieceReader {
 public:
  TesseractPieces(std::unique_ptr<TesseractRecognizer> recognizer, Pix* pix)
      : recognizer_(std::move(recognizer)), pix_(pix) {}
  std::vector<TextLine> pieces() override { return recognizer_->recognize_words(pix_); }
  bool phrases() const override { return false; }
  TextLine read(const Rect& box, bool block) override {
    return recognizer_->read_box(pix_, line_at(box), block);
  }

 private:
  std::unique_ptr<TesseractRecognizer> recognizer_;
  Pix* pix_;
};

class NetworkPieces : public PieceReader {
 public:
  // `scale`: how much the picture was enlarged for Tesseract. The networks read it at its own
  // size, as text recognition does: enlarged noise of a scan costs them whole characters.
  NetworkPieces(NetworkReader reader, const cv::Mat& grey, const cv::Mat& ink,
                const std::vector<Segment>& vertical_rules, int text_height, float scale)
      : reader_(std::move(reader)), scale_(std::max(1.0f, scale)) {
    text_height_ = static_cast<int>(std::lround(text_height / scale_));
    for (const auto& rule : vertical_rules) {
      rules_.push_back({static_cast<int>(std::lround(rule.at / scale_)),
                        static_cast<int>(std::floor(rule.from / scale_)),
                        static_cast<int>(std::ceil(rule.to / scale_)), rule.thickness});
    }
    if (scale_ == 1.0f) {
      grey_ = grey;
      ink_ = ink;
      return;
    }
    cv::resize(grey, grey_, cv::Size(), 1.0 / scale_, 1.0 / scale_, cv::INTER_AREA);
    cv::resize(ink, ink_, grey_.size(), 0, 0, cv::INTER_AREA);
    cv::threshold(ink_, ink_, 0, 255, cv::THRESH_BINARY);
  }
  // The detection network joins the cells of a row whose gaps are a character or two wide into
  // one line: lines are parted at blank runs as wide as half their height (a column gap;
  // Chinese characters stand closer, Latin words too) and each part read on its own, the line as
  // a whole not at all.
  std::vector<TextLine> pieces() override {
    std::vector<TextLine> out;
    auto lines = reader_.read_picture(grey_, text_height_,
                                      [this](const cv::Rect& box) { return parts_of(box); });
    for (auto& line : lines) out.push_back(up(tight(std::move(line))));
    return out;
  }
  bool phrases() const override { return true; }
  TextLine read(const Rect& picture_box, bool block) override {
    const Rect box = down(picture_box);
    if (!block) return up(reader_.read_box(grey_, box.left, box.top, box.width(), box.height()));
    cv::Rect area = cv::Rect(box.left, box.top, box.width(), box.height()) &
                    cv::Rect(0, 0, grey_.cols, grey_.rows);
    TextLine out = line_at(picture_box);
    if (area.width < 2 || area.height < 2) return out;
    double confidence = 0;
    auto lines = reader_.read_picture(grey_(area).clone(), text_height_);
    for (const auto& line : lines) {
      if (!out.text.empty()) out.text += "\n";
      out.text += line.text;
      confidence += line.confidence;
    }
    out.confidence = lines.empty() ? 0 : confidence / static_cast<double>(lines.size());
    return out;
  }

 private:
  // Boxes between the enlarged picture and the one the networks read.
  Rect down(const Rect& box) const {
    return {static_cast<int>(std::floor(box.left / scale_)),
            static_cast<int>(std::floor(box.top / scale_)),
            static_cast<int>(std::ceil(box.right / scale_)),
            static_cast<int>(std::ceil(box.bottom / scale_))};
  }
  TextLine up(TextLine line) const {
    Rect box{static_cast<int>(std::floor(line.left * scale_)),
             static_cast<int>(std::floor(line.top * scale_)),
             static_cast<int>(std::ceil((line.left + line.width) * scale_)),
             static_cast<int>(std::ceil((line.top + line.height) * scale_))};
    line.left = box.left;
    line.top = box.top;
    line.width = box.width();
    line.height = box.height();
    return line;
  }

  // The network's boxes reach well beyond the text: the gaps between columns are measured
  // between the text's own bounds.
  TextLine tight(TextLine line) const {
    cv::Rect box = cv::Rect(line.left, line.top, line.width, line.height) &
                   cv::Rect(0, 0, ink_.cols, ink_.rows);
    if (box.width < 1 || box.height < 1) return line;
    cv::Rect ink = cv::boundingRect(ink_(box));
    if (ink.width < 1 || ink.height < 1) return line;
    line.left = box.x + ink.x;
    line.top = box.y + ink.y;
    line.width = ink.width;
    line.height = ink.height;
    return line;
  }

  // Whether a drawn vertical rule runs through the blank columns [from, to) over the whole height
  // of a line's text, rows [top, bottom].
  bool ruled_between(int from, int to, int top, int bottom) const {
    for (const auto& rule : rules_) {
      if (rule.at >= from && rule.at < to && rule.from <= top && rule.to >= bottom) return true;
    }
    return false;
  }

  // The stretches of a line's box that hold ink, parted at blank runs half its height wide and at
  // drawn rules: text set close to a rule on either side is two cells, and reading it as one line
  // would only have it read again cell by cell.
  std::vector<std::pair<int, int>> parts_of(const cv::Rect& line) const {
    cv::Rect box = line & cv::Rect(0, 0, ink_.cols, ink_.rows);
    std::vector<std::pair<int, int>> parts;
    if (box.width < 2 || box.height < 2) return parts;
    // A column with a single dark pixel is blank: the salt of a scan thresholded to one bit
    // would otherwise bridge the gap between two cells.
    cv::Mat columns, rows;
    cv::reduce(ink_(box) / 255, columns, 0, cv::REDUCE_SUM, CV_32S);
    // Half the height of the text itself: detection's boxes reach well above and below it.
    cv::reduce(ink_(box) / 255, rows, 1, cv::REDUCE_SUM, CV_32S);
    int first = 0, last = box.height - 1;
    while (first < last && rows.at<int>(first, 0) <= 1) ++first;
    while (last > first && rows.at<int>(last, 0) <= 1) --last;
    const int min_gap = std::max(3, (last - first + 1) / 2);
    int start = -1, blank = 0;
    for (int x = 0; x < box.width; ++x) {
      if (columns.at<int>(0, x) <= 1) {
        ++blank;
        continue;
      }
      if (start >= 0 && blank > 0 &&
          (blank >= min_gap ||
           ruled_between(box.x + x - blank, box.x + x, box.y + first, box.y + last))) {
        parts.emplace_back(box.x + start, box.x + x - blank);
        start = -1;
      }
      if (start < 0) start = x;
      blank = 0;
    }
    if (start >= 0) parts.emplace_back(box.x + start, box.x + box.width - blank);
    // A little room around each part, as the network's own boxes have.
    for (auto& [from, to] : parts) {
      from = std::max(box.x, from - box.height / 6);
      to = std::min(box.x + box.width, to + box.height / 6);
    }
    return parts;
  }

  NetworkReader reader_;
  float scale_;
  cv::Mat grey_;
  cv::Mat ink_;                 // dark pixels that are no rule
  std::vector<Segment> rules_;  // the vertical rules, in the networks' pixels
  int text_height_;
};

// Pieces grouped into lines (vertical overlap of at least half the lower one), each left to
// right, the lines top to bottom.
std::vector<std::vector<TextLine>> group_lines(std::vector<TextLine> pieces) {
  std::sort(pieces.begin(), pieces.end(), [](const TextLine& a, const TextLine& b) {
    return a.top + a.height / 2 < b.top + b.height / 2;
  });
  std::vector<std::vector<TextLine>> lines;
  std::vector<Rect> spans;
  for (auto& piece : pieces) {
    Rect box = rect_of(piece);
    bool placed = false;
    for (size_t i = 0; i < lines.size() && !placed; ++i) {
      int overlap = std::min(spans[i].bottom, box.bottom) - std::max(spans[i].top, box.top);
      if (overlap * 2 >= std::min(spans[i].height(), box.height())) {
        lines[i].push_back(std::move(piece));
        placed = true;
      }
    }
    if (!placed) {
      lines.push_back({std::move(piece)});
      spans.push_back(box);
    }
  }
  for (auto& line : lines) {
    std::sort(line.begin(), line.end(),
              [](const TextLine& a, const TextLine& b) { return a.left < b.left; });
  }
  return lines;
}

// One line of text from its pieces: joined by spaces, the box around them all, the confidence
// weighted by the length of each piece.
TextLine join_line(const std::vector<TextLine>& pieces, bool chinese) {
  TextLine out;
  Rect box = rect_of(pieces.front());
  double weighted = 0;
  size_t length = 0;
  for (const auto& piece : pieces) {
    if (!out.text.empty()) out.text += ' ';
    out.text += piece.text;
    Rect own = rect_of(piece);
    box = {std::min(box.left, own.left), std::min(box.top, own.top), std::max(box.right, own.right),
           std::max(box.bottom, own.bottom)};
    weighted += piece.confidence * static_cast<double>(piece.text.size());
    length += piece.text.size();
  }
  if (chinese) out.text = repair_chinese_punctuation(out.text);
  out.confidence = length ? weighted / static_cast<double>(length) : 0;
  out.left = box.left;
  out.top = box.top;
  out.width = box.width();
  out.height = box.height();
  return out;
}

// The lines of a block reading ("a\nb"), stacked evenly in its box.
std::vector<TextLine> block_lines(const TextLine& block) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start <= block.text.size()) {
    size_t end = block.text.find('\n', start);
    if (end == std::string::npos) end = block.text.size();
    std::string text = block.text.substr(start, end - start);
    if (text.find_first_not_of(" \t") != std::string::npos) texts.push_back(text);
    start = end + 1;
  }
  std::vector<TextLine> out;
  const int n = static_cast<int>(texts.size());
  for (int i = 0; i < n; ++i) {
    int top = block.top + block.height * i / n, bottom = block.top + block.height * (i + 1) / n;
    out.push_back({texts[i], block.confidence, block.left, top, block.width, bottom - top});
  }
  return out;
}

// Loading Tesseract's language data takes longer than finding a table's rules (a fifth of a
// second against a twentieth): it loads on a thread of its own meanwhile. Nothing is started for
// lists that the networks read unless they turn out missing.
using TesseractLoading = std::future<std::unique_ptr<TesseractRecognizer>>;

TesseractLoading load_tesseract(const LanguagePlan& plan, const std::string& data_dir,
                                std::launch how) {
  return std::async(
      how, [plan, data_dir] { return std::make_unique<TesseractRecognizer>(plan, data_dir); });
}

std::unique_ptr<PieceReader> piece_reader(const LanguagePlan& plan, const std::string& data_dir,
                                          TesseractLoading loading, Pix* pix, const cv::Mat& grey,
                                          const Rules& rules, int text_height, float scale,
                                          std::vector<TextLine>& pieces) {
  if (networks_read(plan)) {
    if (auto networks = NetworkReader::load(network_model_dir())) {
      auto reader = std::make_unique<NetworkPieces>(std::move(*networks), grey, rules.ink,
                                                    rules.vertical, text_height, scale);
      pieces = reader->pieces();
      std::string text;
      for (const auto& piece : pieces) text += piece.text;
      // The networks know few Traditional characters: a Traditional picture is read by
      // Tesseract's data for that script when the list names it, as in text recognition.
      if (!(plan.fallback && mostly_traditional(text))) return reader;
      auto tesseract = std::make_unique<TesseractPieces>(
          std::make_unique<TesseractRecognizer>(plan.other_script_first(), data_dir), pix);
      pieces = tesseract->pieces();
      return tesseract;
    }
  }
  if (!loading.valid()) loading = load_tesseract(plan, data_dir, std::launch::deferred);
  auto tesseract = std::make_unique<TesseractPieces>(loading.get(), pix);
  pieces = tesseract->pieces();
  return tesseract;
}

// Hands every piece to the cell holding it. A piece over a drawn boundary between two cells (the
// recogniser joined the text of both) is read again in each cell's part; pieces outside the grid
// go to `outside`.
std::vector<std::vector<TextLine>> part_pieces(const Grid& grid, std::vector<TextLine> pieces,
                                               PieceReader& reader,
                                               std::vector<TextLine>& outside) {
  std::vector<std::vector<TextLine>> by_cell(grid.cells.size());
  for (auto& piece : pieces) {
    Rect box = rect_of(piece);
    int row = grid.row_of(box.centre_y()), column = grid.column_of(box.centre_x());
    if (row < 0 || column < 0) {
      outside.push_back(std::move(piece));
      continue;
    }
    std::vector<int> hit;
    const int reach = std::max(3, box.height() / 3);
    for (int c = 0; c < grid.columns(); ++c) {
      int overlap = std::min(box.right, grid.xs[c + 1]) - std::max(box.left, grid.xs[c]);
      int cell = grid.cell_at(row, c);
      if (overlap >= reach && std::find(hit.begin(), hit.end(), cell) == hit.end()) {
        hit.push_back(cell);
      }
    }
    if (hit.size() < 2 || !grid.ruled) {
      by_cell[grid.cell_at(row, column)].push_back(std::move(piece));
      continue;
    }
    for (int cell : hit) {
      const Rect& area = grid.cells[cell].box;
      Rect part{std::max(box.left, area.left + 2), box.top, std::min(box.right, area.right - 2),
                box.bottom};
      if (part.width() < 2) continue;
      TextLine read = reader.read(part, false);
      if (!read.text.empty()) by_cell[cell].push_back(std::move(read));
    }
  }
  return by_cell;
}

// The words among `words` (shapes found in the ink of a picture of `size`) that no piece of the
// reading of the whole picture covers: text that the recogniser's page layout left out (a row of a
// photographed table, a column of numbers). They take part in the grid, so that their cells exist
// and are read on their own.
std::vector<Rect> unread_words(const std::vector<Rect>& words, const cv::Size& size,
                               const std::vector<TextLine>& pieces) {
  cv::Mat read = cv::Mat::zeros(size, CV_8UC1);
  const cv::Rect picture(0, 0, read.cols, read.rows);
  for (const auto& piece : pieces) {
    read(cv::Rect(piece.left, piece.top, piece.width, piece.height) & picture).setTo(255);
  }
  std::vector<Rect> out;
  for (const auto& word : words) {
    const cv::Rect box(word.left, word.top, word.width(), word.height());
    if (cv::countNonZero(read(box & picture)) * 3 < box.area()) out.push_back(word);
  }
  return out;
}

}  // namespace

std::string recognize_table(const LanguagePlan& plan, const std::string& data_dir,
                            const DecodedImage& image) {
  TesseractLoading loading;
  if (!networks_read(plan)) loading = load_tesseract(plan, data_dir, std::launch::async);
  // A photograph with a dark panel (a shaded header) is set level and has the panel turned before
  // it is prepared: seen at a slant the panel fills too little of its box to be taken for one,
  // and evening out the light, as photographs are prepared, takes it for shade and loses its text.
  // Photographs without one are prepared as they are (and not classified a second time).
  Pix* source = image.grey.get();
  PixPtr level_photo;
  double photo_tilt = 0;
  std::optional<PictureKind> kind = classify_picture(source);
  if (kind == PictureKind::kPhoto) {
    photo_tilt = rule_tilt(to_mat(source), estimate_text_height(source));
    PixPtr level;
    if (std::fabs(photo_tilt) >= kMinTilt) {
      level.reset(pixRotate(source, static_cast<l_float32>(-photo_tilt), L_ROTATE_AREA_MAP,
                            L_BRING_IN_WHITE, 0, 0));
      if (!level) throw EngineError("the image could not be prepared for recognition");
    }
    Pix* straight = level ? level.get() : source;
    PixPtr turned = normalize_polarity(straight);
    l_int32 same = 1;
    if (turned && pixEqual(turned.get(), straight, &same) == 0 && !same) {
      level_photo = std::move(turned);
      source = level_photo.get();
      kind.reset();
    } else {
      photo_tilt = 0;
    }
  }
  PreparedPicture prepared = prepare_picture(source, false, true, kind);
  prepared.skew -= photo_tilt;
  // A header shaded dark with light text is common in printed tables: scans and photographs have
  // their dark panels turned too (screenshots already are), or the panel's edges are taken for
  // rules and its text is lost.
  if (prepared.kind != PictureKind::kScreen) {
    prepared.pix = normalize_polarity(prepared.pix.get());
    if (!prepared.pix) throw EngineError("the image could not be prepared for recognition");
  }
  const int text_height = estimate_text_height(prepared.pix.get());
  cv::Mat grey = to_mat(prepared.pix.get());
  // Rules show a slant more surely than text does, and cells are only found along level rules.
  if (double tilt = rule_tilt(grey, text_height); std::fabs(tilt) >= kMinTilt) {
    PixPtr level(pixRotate(prepared.pix.get(), static_cast<l_float32>(-tilt), L_ROTATE_AREA_MAP,
                           L_BRING_IN_WHITE, 0, 0));
    if (!level) throw EngineError("the image could not be prepared for recognition");
    prepared.pix = std::move(level);
    prepared.skew -= tilt;
    grey = to_mat(prepared.pix.get());
  }
  Rules rules = find_rules(grey, text_height,
                           prepared.kind == PictureKind::kTwoLevel ? RuleInk::kStepped
                           : prepared.kind == PictureKind::kPhoto  ? RuleInk::kFaint
                                                                   : RuleInk::kSolid);
  cv::Mat clean = without_rules(grey, rules);
  PixPtr clean_pix = to_pix(clean);
  if (!clean_pix) throw EngineError("the image could not be prepared for recognition");
  if (prepared.kind == PictureKind::kScan) {
    // The networks read the grey picture; Tesseract the thresholded one.
    clean_pix = threshold_locally(clean_pix.get(), text_height);
    if (!clean_pix) throw EngineError("the image could not be prepared for recognition");
  }

  // (Found before the recogniser is ready: its data may still be loading.)
  const std::vector<Rect> ink_shapes = ink_words(grey, rules.ink, text_height);
  std::vector<TextLine> pieces;
  auto reader = piece_reader(plan, data_dir, std::move(loading), clean_pix.get(), clean, rules,
                             text_height, prepared.scale, pieces);
  std::vector<Rect> boxes;
  for (const auto& piece : pieces) boxes.push_back(rect_of(piece));
  for (const auto& word : unread_words(ink_shapes, grey.size(), pieces)) boxes.push_back(word);
  Grid grid = build_grid(rules.horizontal, rules.vertical, boxes, reader->phrases());

  std::vector<TextLine> outside;
  auto by_cell = part_pieces(grid, std::move(pieces), *reader, outside);
  const bool chinese = plan.has_chinese();
  const int height = std::max(8, text_height);
  const double min_ink = kMinInkInSquareHeights * height * height;

  Table table;
  table.rows = grid.columns() > 0 ? grid.rows() : 0;
  table.columns = grid.rows() > 0 ? grid.columns() : 0;
  std::vector<TextLine> lines;
  for (size_t i = 0; i < grid.cells.size(); ++i) {
    const GridCell& cell = grid.cells[i];
    std::vector<TextLine> cell_lines;
    if (!by_cell[i].empty()) {
      for (const auto& line : group_lines(std::move(by_cell[i]))) {
        cell_lines.push_back(join_line(line, chinese));
      }
    } else {
      // Text that the reading of the whole picture missed (a lone digit in a wide cell, a column
      // of numbers set flush right).
      const int inset = 3;
      Rect inner{cell.box.left + inset, cell.box.top + inset, cell.box.right - inset,
                 cell.box.bottom - inset};
      const cv::Rect area = cv::Rect(inner.left, inner.top, inner.width(), inner.height()) &
                            cv::Rect(0, 0, grey.cols, grey.rows);
      if (!inner.empty() && holds_glyph(rules.ink(area), height, min_ink)) {
        TextLine read = reader->read(inner, true);
        if (read.confidence >= kMinLoneCellConfidence) {
          for (auto& line : block_lines(read)) {
            if (chinese) line.text = repair_chinese_punctuation(line.text);
            cell_lines.push_back(std::move(line));
          }
        }
      }
    }
    TableCell out{cell.row,         cell.column,       cell.row_span,
                  cell.column_span, cell.box.left,     cell.box.top,
                  cell.box.width(), cell.box.height(), ""};
    for (auto& line : cell_lines) {
      if (!out.text.empty()) out.text += "\n";
      out.text += line.text;
      lines.push_back(std::move(line));
    }
    prepared.to_picture(out.left, out.top, out.width, out.height);
    table.cells.push_back(std::move(out));
  }
  for (const auto& line : group_lines(std::move(outside)))
    lines.push_back(join_line(line, chinese));
  for (auto& line : lines) prepared.to_picture(line.left, line.top, line.width, line.height);
  return render_document(lines, image.width, image.height, &table);
}

}  // namespace ocr
