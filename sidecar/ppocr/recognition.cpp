#include "recognition.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace ocr::ppocr {

cv::Mat crop_line(const cv::Mat& picture, const Quad& box, float margin) {
  // Grow the quad across the line: the network reads a line with some background above and
  // below as well as a tight one, and the lower scale to height 48 makes it narrower and faster.
  // Along the line by the same amount: small end marks (a full stop) lie at the box's edge.
  Quad q = box;
  for (int i = 0; i < 2; ++i) {
    cv::Point2f down = (box[3 - i] - box[i]) * margin;
    q[i] -= down;
    q[3 - i] += down;
  }
  cv::Point2f along = box[1] - box[0];
  along *= static_cast<float>(cv::norm(box[3] - box[0]) * margin / std::max(1.0, cv::norm(along)));
  q[0] -= along;
  q[3] -= along;
  q[1] += along;
  q[2] += along;
  auto width = static_cast<int>(std::max(cv::norm(q[0] - q[1]), cv::norm(q[2] - q[3])));
  auto height = static_cast<int>(std::max(cv::norm(q[0] - q[3]), cv::norm(q[1] - q[2])));
  width = std::max(width, 1);
  height = std::max(height, 1);
  std::array<cv::Point2f, 4> target = {cv::Point2f(0, 0), cv::Point2f(width, 0),
                                       cv::Point2f(width, height), cv::Point2f(0, height)};
  cv::Mat transform = cv::getPerspectiveTransform(q.data(), target.data());
  cv::Mat line;
  cv::warpPerspective(picture, line, transform, cv::Size(width, height), cv::INTER_CUBIC,
                      cv::BORDER_REPLICATE);
  if (line.rows >= 1.5 * line.cols) cv::rotate(line, line, cv::ROTATE_90_COUNTERCLOCKWISE);
  return line;
}

cv::Mat scaled_line(const cv::Mat& line) {
  double ratio = static_cast<double>(line.cols) / std::max(line.rows, 1);
  int width = std::max(1, static_cast<int>(std::ceil(kLineHeight * ratio)));
  cv::Mat scaled;
  cv::resize(line, scaled, cv::Size(width, kLineHeight), 0, 0, cv::INTER_LINEAR);
  if (scaled.channels() == 1) cv::cvtColor(scaled, scaled, cv::COLOR_GRAY2BGR);
  return scaled;
}

cv::Mat recognition_input(const cv::Mat& scaled_line) {
  cv::Mat scaled;
  const int width = scaled_line.cols;
  scaled_line.convertTo(scaled, CV_32FC3, 2.0 / 255, -1.0);
  int padded = (width + 7) / 8 * 8;
  // Zero is mid-grey after normalisation, what the network saw as padding in training.
  if (padded > width) {
    cv::copyMakeBorder(scaled, scaled, 0, 0, 0, padded - width, cv::BORDER_CONSTANT, cv::Scalar());
  }
  return cv::dnn::blobFromImage(scaled);
}

float best_probability(const float* logits, int classes, int best) {
  double sum = 0;
  for (int k = 0; k < classes; ++k) sum += std::exp(logits[k] - logits[best]);
  return static_cast<float>(1.0 / sum);
}

Reading read_scores(const cv::Mat& logits, const std::vector<std::string>& alphabet) {
  const int steps = logits.size[1];
  const int classes = logits.size[2];
  Reading reading;
  double sum = 0;
  int kept = 0;
  int previous = 0;
  for (int t = 0; t < steps; ++t) {
    const float* row = logits.ptr<float>(0, t);
    int best = static_cast<int>(std::max_element(row, row + classes) - row);
    if (best != 0 && best != previous && best < static_cast<int>(alphabet.size())) {
      reading.text += alphabet[best];
      reading.chars.push_back(alphabet[best]);
      reading.steps.push_back(t);
      sum += best_probability(row, classes, best);
      ++kept;
    }
    previous = best;
  }
  reading.confidence = kept ? static_cast<float>(sum / kept) : 0.0f;
  return reading;
}

namespace {

// Chinese, Japanese and Korean characters and full-width forms: three or more UTF-8 bytes.
bool is_wide(const std::string& c) {
  return c.size() >= 3;
}

// Lines are 48 pixels high with the text about 37 of them: a word space is 8 or more pixels.
// Letter spacing is the common gap between inked columns; a word space is at least twice it.
constexpr double kMinWordGap = 8;
constexpr double kWordGapFactor = 2.0;

// Columns of the picture without ink: the darker or lighter side of an Otsu split, whichever is
// rarer, is ink.
std::vector<bool> empty_columns(const cv::Mat& line) {
  cv::Mat grey, ink;
  if (line.channels() == 3) {
    cv::cvtColor(line, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = line;
  }
  cv::threshold(grey, ink, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  if (static_cast<size_t>(cv::countNonZero(ink)) > ink.total() / 2) cv::bitwise_not(ink, ink);
  cv::Mat columns;
  cv::reduce(ink, columns, 0, cv::REDUCE_MAX);
  std::vector<bool> empty(ink.cols);
  for (int x = 0; x < ink.cols; ++x) empty[x] = columns.at<uchar>(0, x) == 0;
  return empty;
}

}  // namespace

void restore_word_spaces(Reading& reading, const cv::Mat& line_input) {
  if (reading.chars.size() < 2) return;
  std::vector<bool> empty = empty_columns(line_input);
  std::vector<int> gaps;
  for (int x = 0, run = 0; x < static_cast<int>(empty.size()); ++x) {
    if (empty[x]) {
      ++run;
    } else {
      if (run > 0 && x - run > 0) gaps.push_back(run);
      run = 0;
    }
  }
  if (gaps.empty()) return;
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  const double word_gap = std::max(kMinWordGap, kWordGapFactor * gaps[gaps.size() / 2]);
  std::string text = reading.chars[0];
  for (size_t i = 1; i < reading.chars.size(); ++i) {
    const std::string &before = reading.chars[i - 1], &after = reading.chars[i];
    if (!is_wide(before) && !is_wide(after) && before != " " && after != " ") {
      int run = 0, widest = 0;
      const int from = std::max(0, reading.steps[i - 1] * 8 + 4);
      const int to = std::min<int>(reading.steps[i] * 8 + 4, empty.size());
      for (int x = from; x < to; ++x) {
        run = empty[x] ? run + 1 : 0;
        widest = std::max(widest, run);
      }
      if (widest >= word_gap) text += ' ';
    }
    text += after;
  }
  reading.text = std::move(text);
}

std::vector<std::string> alphabet_from_keys(const std::string& keys) {
  std::vector<std::string> alphabet{""};
  std::istringstream in(keys);
  for (std::string key; std::getline(in, key);) {
    if (!key.empty() && key.back() == '\r') key.pop_back();
    alphabet.push_back(key);
  }
  alphabet.push_back(" ");
  return alphabet;
}

}  // namespace ocr::ppocr
