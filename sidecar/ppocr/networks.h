// The two networks behind the recogniser: text detection and line recognition.
#pragma once

#include <filesystem>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace ocr::ppocr {

class Networks {
 public:
  // Reads det.onnx and rec.onnx from the model folder; throws EngineError when it cannot.
  static Networks load(const std::filesystem::path& model_dir);

  // Text probability map [1,1,H,W] of a normalised [1,3,H,W] picture (H and W multiples of 32).
  cv::Mat detect(const cv::Mat& blob);
  // Character logits [1,T,classes] (before softmax) of a normalised [1,3,48,W] line picture.
  cv::Mat recognize(const cv::Mat& blob);

 private:
  // The nets may refer to the weights in their buffers: each buffer lives as long as its net.
  std::vector<uchar> detection_onnx_;   // untouched, the source of every build
  std::vector<uchar> detection_bytes_;  // the copy the current detection net was built from
  cv::dnn::Net detection_;
  cv::Size detection_size_;
  std::vector<uchar> recognition_onnx_;
  cv::dnn::Net recognition_;
};

// Bytes of a whole file; throws EngineError naming it when it cannot be read.
std::vector<uchar> read_file(const std::filesystem::path& path);

}  // namespace ocr::ppocr
