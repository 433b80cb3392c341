#include "recognition.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace vextral::ppocr {

cv::Mat crop_line(const cv::Mat& picture, const Quad& q) {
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

cv::Mat recognition_input(const cv::Mat& line) {
  double ratio = static_cast<double>(line.cols) / std::max(line.rows, 1);
  int width = std::max(1, static_cast<int>(std::ceil(kLineHeight * ratio)));
  cv::Mat scaled;
  cv::resize(line, scaled, cv::Size(width, kLineHeight), 0, 0, cv::INTER_LINEAR);
  if (scaled.channels() == 1) cv::cvtColor(scaled, scaled, cv::COLOR_GRAY2BGR);
  scaled.convertTo(scaled, CV_32FC3, 2.0 / 255, -1.0);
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
      sum += best_probability(row, classes, best);
      ++kept;
    }
    previous = best;
  }
  reading.confidence = kept ? static_cast<float>(sum / kept) : 0.0f;
  return reading;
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

}  // namespace vextral::ppocr
