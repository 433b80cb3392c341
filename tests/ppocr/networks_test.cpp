// The rewritten networks against reference outputs of the original graphs (made by
// tools/ppocr-models/make-fixtures.js with ONNX Runtime). One Networks object runs both sizes of
// each network: the detection net must be rebuilt per size and the recognition net must serve
// any line width.
#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine_error.h"
#include "networks.h"

namespace ocr::ppocr {
namespace {

const std::filesystem::path kFixtures = PPOCR_FIXTURES;

cv::Mat input_tensor(const nlohmann::json& c) {
  const auto bytes = read_file(kFixtures / c["input"].get<std::string>());
  const int height = c["height"], width = c["width"];
  int dims[] = {1, 3, height, width};
  cv::Mat blob(4, dims, CV_32F);
  for (int ch = 0; ch < 3; ++ch) {
    float mean = c["mean"][ch], stddev = c["std"][ch];
    float* plane = blob.ptr<float>(0, ch);
    for (int i = 0; i < height * width; ++i)
      plane[i] = (bytes[i * 3 + ch] / 255.0f - mean) / stddev;
  }
  return blob;
}

TEST(PpocrNetworks, MatchReferenceOutputsAcrossSizes) {
  std::ifstream in(kFixtures / "reference.json");
  auto reference = nlohmann::json::parse(in);
  auto networks = Networks::load(PPOCR_MODEL_DIR);
  for (const auto& c : reference["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    cv::Mat blob = input_tensor(c);
    cv::Mat out = c["net"] == "det" ? networks.detect(blob) : networks.recognize(blob);
    std::vector<int> shape = c["shape"];
    ASSERT_EQ(out.dims, static_cast<int>(shape.size()));
    for (int d = 0; d < out.dims; ++d) ASSERT_EQ(out.size[d], shape[d]);
    if (c["net"] == "rec") {
      // The rewritten net ends before the softmax that the reference includes.
      for (int t = 0; t < out.size[1]; ++t) {
        float* row = out.ptr<float>(0, t);
        cv::Mat logits(1, out.size[2], CV_32F, row);
        double high;
        cv::minMaxLoc(logits, nullptr, &high);
        cv::exp(logits - high, logits);
        logits /= cv::sum(logits)[0];
      }
    }
    const float* data = out.ptr<float>();
    double worst = 0;
    for (size_t k = 0; k < c["indices"].size(); ++k) {
      size_t index = c["indices"][k];
      worst = std::max(worst, std::abs(data[index] - c["values"][k].get<double>()));
    }
    EXPECT_LE(worst, 1e-4);
  }
}

TEST(PpocrNetworks, MissingFolderIsAnError) {
  try {
    Networks::load("/nonexistent/ppocr");
    FAIL() << "loaded from a missing folder";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("det.onnx"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ocr::ppocr
