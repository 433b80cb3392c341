// Text detection and recognition with the Chinese text networks on OpenCV's dnn module.
//
// The model folder holds det.onnx, rec.onnx and keys.txt, made at build time by
// tools/ppocr-models/rewrite.py. One NetworkRecognizer serves one thread. Failures throw
// EngineError, the engine's one error kind.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace ocr::ppocr {

struct Options {
  int max_side = 960;           // the longer side of the picture given to detection
  float map_threshold = 0.3f;   // text probability that marks a pixel as text
  float box_threshold = 0.6f;   // mean probability inside a box that keeps it
  float unclip_ratio = 1.5f;    // how far a box grows beyond the shrunk text kernel
  float min_text_score = 0.5f;  // mean character probability that keeps a line
  float line_margin = 0.15f;    // background kept above and below a line, share of its height
  // OpenCV threads; 0 is OpenCV's default, one per core. The host runs as many engines as the
  // machine has cores, so one engine keeps to one thread.
  int threads = 1;
};

struct Line {
  std::string text;                 // UTF-8
  float confidence = 0;             // mean probability of the characters, 0..1
  std::array<cv::Point2f, 4> quad;  // corners clockwise from the top-left, picture pixels
  cv::Rect box;                     // bounding rectangle of the quad, inside the picture
};

class Networks;

class NetworkRecognizer {
 public:
  static NetworkRecognizer load(const std::filesystem::path& model_dir, Options options = {});

  // Lines of a BGR (or grey) picture in reading order: columns left to right, lines of one column
  // top to bottom.
  // text_height is the typical height of the picture's text in its pixels when known (0 when not):
  // detection then runs on fewer pixels where the text is large.
  std::vector<Line> recognize(const cv::Mat& picture, int text_height = 0);
  // The same, but every detected line box is first handed to `parts`: when it gives two or more
  // stretches [from, to) of x, each is read as a line of its own (an upright box of the line's
  // height) and the line as a whole is not read. The parts of a line are kept together when
  // their mean confidence reaches the score that keeps a line. (The cells of a table row that
  // detection joined across narrow gaps.)
  using LineParts = std::function<std::vector<std::pair<int, int>>(const cv::Rect& box)>;
  std::vector<Line> recognize(const cv::Mat& picture, int text_height, const LineParts& parts);

  // Text of one cropped, upright line picture; confidence 0 when nothing was read.
  Line read_line(const cv::Mat& line_picture);

  Networks& networks() { return *networks_; }
  // Every character the recognition network can give, one UTF-8 text each.
  const std::vector<std::string>& alphabet() const { return alphabet_; }

  NetworkRecognizer(NetworkRecognizer&&) noexcept;
  NetworkRecognizer& operator=(NetworkRecognizer&&) noexcept;
  ~NetworkRecognizer();

 private:
  NetworkRecognizer(std::unique_ptr<Networks> networks, std::vector<std::string> alphabet,
                    Options options);
  // Reads each stretch of a line box of `bgr` as a line of its own, into `lines`.
  void read_parts(const cv::Mat& bgr, const cv::Rect& box,
                  const std::vector<std::pair<int, int>>& stretches, std::vector<Line>& lines);

  std::unique_ptr<Networks> networks_;
  std::vector<std::string> alphabet_;  // class index -> character; 0 is the CTC blank
  Options options_;
};

}  // namespace ocr::ppocr
