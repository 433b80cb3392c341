#include "networks.h"

#include <fstream>

namespace vextral::ppocr {

Result<std::vector<uchar>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return make_error("cannot read " + path.string());
  const auto size = static_cast<std::streamsize>(in.tellg());
  if (size <= 0) return make_error("empty model file " + path.string());
  // One read of the known size: the models are megabytes, too many for a byte-wise copy.
  std::vector<uchar> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    return make_error("cannot read " + path.string());
  }
  return bytes;
}

Result<Networks> Networks::load(const std::filesystem::path& model_dir) {
  auto detection = read_file(model_dir / "det.onnx");
  if (!detection) return make_error(detection.error());
  auto recognition = read_file(model_dir / "rec.onnx");
  if (!recognition) return make_error(recognition.error());
  Networks networks;
  networks.detection_onnx_ = std::move(*detection);
  networks.recognition_onnx_ = std::move(*recognition);
  try {
    networks.recognition_ =
        cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(networks.recognition_onnx_.data()),
                                 networks.recognition_onnx_.size());
  } catch (const cv::Exception& e) {
    return make_error("cannot load the recognition network: " + e.msg);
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

}  // namespace vextral::ppocr
