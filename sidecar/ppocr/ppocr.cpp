/*
 * Finds and reads text lines with two networks. The detection map becomes quads in picture pixels.
 * Boxes that cross a column gutter are cut into upright parts. Each box is read by read_line, or
 * by read_parts when the LineParts callback splits it. Weak or empty lines are dropped, and
 * reading_order sorts the rest. NetworkRecognizer is only built through load, and every read
 * shares its networks_, alphabet_ and options_.
 */
#include "ppocr.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "column_gutters.h"
#include "detection.h"
#include "engine_error.h"
#include "networks.h"
#include "reading_order.h"
#include "recognition.h"

namespace ocr::ppocr {
namespace {

// Line boxes that run across a column gutter become one upright box per column, each around its
// own text. Returns the narrowest gutter, or 0 when no box was split.
int split_at_gutters(const cv::Mat& bgr, std::vector<Quad>& quads, std::vector<cv::Rect>& boxes) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  // cuts is indexed like boxes, one list of gutters per box.
  auto cuts = gutter_cuts(grey, boxes);
  std::vector<Quad> split_quads;
  std::vector<cv::Rect> split_boxes;
  // Stays 0 when no gutter was found, and the first gutter's width sets it.
  int narrowest = 0;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (cuts[i].empty()) {
      split_quads.push_back(quads[i]);
      split_boxes.push_back(boxes[i]);
      continue;
    }
    // Stretches between gutters. A box from x 10 to 210 with gutters [80,100) and [150,160) gives
    // [10,80), [100,150) and [160,210).
    std::vector<std::pair<int, int>> parts;
    int left = boxes[i].x;
    for (const Gutter& gutter : cuts[i]) {
      parts.emplace_back(left, gutter.from);
      left = gutter.to;
      int width = gutter.to - gutter.from;
      narrowest = narrowest == 0 ? width : std::min(narrowest, width);
    }
    parts.emplace_back(left, boxes[i].x + boxes[i].width);
    for (auto [from, to] : parts) {
      // Slivers under 2 pixels are dropped, the same minimum as the detected boxes in recognize.
      if (to - from < 2) continue;
      cv::Rect part(from, boxes[i].y, to - from, boxes[i].height);
      // A part's quad is its upright rectangle, corners clockwise from the top-left like
      // Line::quad, so any tilt of the original quad is lost.
      const auto l = static_cast<float>(part.x), t = static_cast<float>(part.y);
      const auto r = static_cast<float>(part.br().x), b = static_cast<float>(part.br().y);
      split_quads.push_back(
          {cv::Point2f(l, t), cv::Point2f(r, t), cv::Point2f(r, b), cv::Point2f(l, b)});
      split_boxes.push_back(part);
    }
  }
  // Both vectors are replaced together so quads[i] and boxes[i] still describe the same line.
  quads = std::move(split_quads);
  boxes = std::move(split_boxes);
  return narrowest;
}

}  // namespace

// Private: callers go through load.
NetworkRecognizer::NetworkRecognizer(std::unique_ptr<Networks> networks,
                                     std::vector<std::string> alphabet, Options options)
    : networks_(std::move(networks)), alphabet_(std::move(alphabet)), options_(options) {}
// Defaulted here rather than in the header because unique_ptr<Networks> needs the complete
// Networks type to destroy it.
NetworkRecognizer::NetworkRecognizer(NetworkRecognizer&&) noexcept = default;
NetworkRecognizer& NetworkRecognizer::operator=(NetworkRecognizer&&) noexcept = default;
NetworkRecognizer::~NetworkRecognizer() = default;

NetworkRecognizer NetworkRecognizer::load(const std::filesystem::path& model_dir, Options options) {
  auto keys = read_file(model_dir / "keys.txt");
  auto networks = Networks::load(model_dir);
  // cv::setNumThreads is process-wide; 0 leaves OpenCV's setting as it is.
  if (options.threads > 0) cv::setNumThreads(options.threads);
  // alphabet_from_keys puts the blank at class 0 and a space after the listed keys.
  auto alphabet = alphabet_from_keys(std::string(keys.begin(), keys.end()));
  return NetworkRecognizer(std::make_unique<Networks>(std::move(networks)), std::move(alphabet),
                           options);
}

void NetworkRecognizer::read_parts(const cv::Mat& bgr, const cv::Rect& box,
                                   const std::vector<std::pair<int, int>>& stretches,
                                   std::vector<Line>& lines) {
  std::vector<Line> read;
  // Summed over every stretch read, including those that gave no text. Stretches skipped as too
  // small add nothing.
  float confidence = 0;
  for (auto [from, to] : stretches) {
    cv::Rect part =
        cv::Rect(from, box.y, to - from, box.height) & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (part.width < 2 || part.height < 2) continue;
    Line line = read_line(bgr(part).clone());
    confidence += line.confidence;
    if (line.text.empty()) continue;
    const auto l = static_cast<float>(part.x), t = static_cast<float>(part.y);
    const auto r = static_cast<float>(part.br().x), b = static_cast<float>(part.br().y);
    line.quad = {cv::Point2f(l, t), cv::Point2f(r, t), cv::Point2f(r, b), cv::Point2f(l, b)};
    line.box = part;
    read.push_back(std::move(line));
  }
  // All parts are kept or none: the sum must reach the score per stretch. With 3 stretches scoring
  // 0.9, 0.6 and 0 (empty), 1.5 reaches 0.5 × 3 and the two texts are kept.
  if (read.empty() || confidence < options_.min_text_score * static_cast<float>(stretches.size()))
    return;
  for (auto& line : read) lines.push_back(std::move(line));
}

// Scales the crop to the network's height, runs recognition, decodes the scores greedily, then
// puts back word spaces using the ink gaps of the same scaled picture.
Line NetworkRecognizer::read_line(const cv::Mat& line_picture) {
  try {
    cv::Mat scaled = scaled_line(line_picture);
    Reading reading = read_scores(networks_->recognize(recognition_input(scaled)), alphabet_);
    restore_word_spaces(reading, scaled);
    Line line;
    line.text = std::move(reading.text);
    line.confidence = reading.confidence;
    return line;
  } catch (const cv::Exception& e) {
    // OpenCV errors become EngineError so callers see the engine's one error kind.
    throw EngineError("line recognition failed: " + e.msg);
  }
}

std::vector<Line> NetworkRecognizer::recognize(const cv::Mat& picture, int text_height) {
  return recognize(picture, text_height, nullptr);
}

std::vector<Line> NetworkRecognizer::recognize(const cv::Mat& picture, int text_height,
                                               const LineParts& parts) {
  if (picture.empty()) throw EngineError("empty picture");
  cv::Mat bgr = picture;
  // Pictures of other channel counts pass unchanged.
  if (picture.channels() == 1) cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
  if (picture.channels() == 4) cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
  try {
    DetectionInput input = detection_input(bgr, options_.max_side, text_height);
    cv::Mat map = networks_->detect(input.blob);
    // Wraps the map's data without copying, taking dimensions 2 and 3 as its height and width. It
    // is valid only while map lives.
    cv::Mat plane(map.size[2], map.size[3], CV_32F, map.ptr<float>());
    BoxRule rule{options_.map_threshold, options_.box_threshold, options_.unclip_ratio};
    std::vector<Quad> quads;
    std::vector<cv::Rect> found;
    const cv::Rect frame(0, 0, bgr.cols, bgr.rows);
    for (Quad quad : boxes_from_map(plane, rule)) {
      for (auto& p : quad) {
        // input.scale maps detection pixels back to picture pixels. With a scale of 2, x 100
        // becomes 200, then it is clamped to the picture.
        p.x = std::clamp(p.x * input.scale.width, 0.0f, static_cast<float>(bgr.cols));
        p.y = std::clamp(p.y * input.scale.height, 0.0f, static_cast<float>(bgr.rows));
      }
      cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(quad.begin(), quad.end())) & frame;
      // Boxes under 2 pixels on either side, often clipped at the edge, are dropped.
      if (box.width < 2 || box.height < 2) continue;
      quads.push_back(quad);
      found.push_back(box);
    }
    // The narrowest gutter, or 0, lets reading_order part columns at gaps that wide.
    const int gutter = split_at_gutters(bgr, quads, found);
    std::vector<Line> lines;
    for (size_t i = 0; i < quads.size(); ++i) {
      // Without a callback the list is empty and the whole line is read.
      auto stretches = parts ? parts(found[i]) : std::vector<std::pair<int, int>>{};
      // A single stretch also falls through to reading the whole line.
      if (stretches.size() >= 2) {
        read_parts(bgr, found[i], stretches, lines);
        continue;
      }
      // crop_line straightens the quad and keeps line_margin of background around it.
      Line line = read_line(crop_line(bgr, quads[i], options_.line_margin));
      if (line.text.empty() || line.confidence < options_.min_text_score) continue;
      line.quad = quads[i];
      line.box = found[i];
      lines.push_back(std::move(line));
    }
    std::vector<cv::Rect> boxes;
    for (const auto& line : lines) boxes.push_back(line.box);
    std::vector<Line> ordered;
    // reading_order returns indices into lines, which are moved out in that order.
    for (int i : reading_order(boxes, gutter)) ordered.push_back(std::move(lines[i]));
    return ordered;
  } catch (const cv::Exception& e) {
    throw EngineError("text detection failed: " + e.msg);
  }
}

}  // namespace ocr::ppocr
