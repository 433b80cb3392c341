// Line recognition: the upright crop of a box, the line as the recognition network wants it, and
// the greedy reading of the network's character scores.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "detection.h"

namespace ocr::ppocr {

inline constexpr int kLineHeight = 48;

// The quad's content straightened into a rectangle; lines much taller than wide (vertical text)
// are turned a quarter counter-clockwise so that they read left to right.
// margin grows the quad above and below by that share of its height first.
cv::Mat crop_line(const cv::Mat& picture, const Quad& quad, float margin = 0);

// The line picture scaled to height 48, keeping its proportions, in BGR.
cv::Mat scaled_line(const cv::Mat& line);

// [1,3,48,W] tensor of a scaled line normalised to -1..1, its width padded to a multiple of 8
// (one network step covers 8 pixels).
cv::Mat recognition_input(const cv::Mat& scaled_line);

struct Reading {
  std::string text;
  float confidence = 0;            // mean probability of the kept characters
  std::vector<std::string> chars;  // the characters of text
  std::vector<int> steps;          // the network step (8 input pixels) of each character
};

// Greedy CTC reading of the network's logits [1,T,classes]: the best class per step, repeats
// folded, blanks (class 0) dropped; a character's confidence is its softmax probability.
// alphabet[k] is the text of class k.
Reading read_scores(const cv::Mat& logits, const std::vector<std::string>& alphabet);

// Softmax probability of class best in one step's logits.
float best_probability(const float* logits, int classes, int best);

// The network often joins Latin words ("PressF5tostart"): put a space between two non-Chinese
// characters wherever the ink of the line input (the 48-pixel-high picture given to the network)
// has a gap between them as wide as a word space: 8 pixels and twice the line's median gap.
void restore_word_spaces(Reading& reading, const cv::Mat& line_input);

// Class texts from the key list: the blank, one class per line of the list, then the space.
std::vector<std::string> alphabet_from_keys(const std::string& keys);

}  // namespace ocr::ppocr
