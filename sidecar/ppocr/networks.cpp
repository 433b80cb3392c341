#include "networks.h"

#include <fstream>

#include "engine_error.h"

namespace ocr::ppocr {

std::vector<uchar> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw EngineError("cannot read " + path.string());
  const auto size = static_cast<std::streamsize>(in.tellg());
  if (size <= 0) throw EngineError("empty model file " + path.string());
  // One read of the known size: the models are megabytes, too many for a byte-wise copy.
  std::vector<uchar> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw EngineError("cannot read " + path.string());
  }
  return bytes;
}

Networks Networks::load(const std::filesystem::path& model_dir) {
  Networks networks;
  networks.detection_onnx_ = read_file(model_dir / "det.onnx");
  networks.recognition_onnx_ = read_file(model_dir / "rec.onnx");
  try {
    networks.recognition_ =
        cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(networks.recognition_onnx_.data()),
                                 networks.recognition_onnx_.size());
  } catch (const cv::Exception& e) {
    throw EngineError("cannot load the recognition network: " + e.msg);
  }
  return networks;
}

cv::Mat Networks::detect(const cv::Mat& blob) {
  // The importer fixes the sizes of the upsampling layers to the first input, so a net built for
  // one size gives wrong maps for another: build it afresh whenever the size changes (15-30 ms).
  cv::Size size(blob.size[3], blob.size[2]);
  if (detection_.empty() || size != detection_size_) {
    // The importer uses the weights in the buffer in place and folds layers into them, so every
    // build gets its own copy, kept as long as its net.
    detection_ = cv::dnn::Net();
    detection_bytes_ = detection_onnx_;
    detection_ = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(detection_bytes_.data()),
                                          detection_bytes_.size());
    detection_size_ = size;
  }
  detection_.setInput(blob);
  return detection_.forward().clone();
}

cv::Mat Networks::recognize(const cv::Mat& blob) {
  recognition_.setInput(blob);
  return recognition_.forward().clone();
}

}  // namespace ocr::ppocr
