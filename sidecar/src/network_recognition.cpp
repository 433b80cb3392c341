#include "network_recognition.h"

#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "engine_error.h"
#include "line_text.h"
#include "ppocr.h"
#include "prepare.h"

#ifndef VEXTRAL_MODELS_FROM_ENGINE
#define VEXTRAL_MODELS_FROM_ENGINE "../../share/vextral-desktop/ppocr"
#endif

namespace ocr {
namespace {

// Leptonica keeps 8-bit pixels in native 32-bit words, so bytes are read with its accessor.
cv::Mat to_mat(Pix* grey) {
  const int width = pixGetWidth(grey), height = pixGetHeight(grey), wpl = pixGetWpl(grey);
  cv::Mat mat(height, width, CV_8UC1);
  l_uint32* data = pixGetData(grey);
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + y * wpl;
    auto* row = mat.ptr<uchar>(y);
    for (int x = 0; x < width; ++x) row[x] = static_cast<uchar>(GET_DATA_BYTE(line, x));
  }
  return mat;
}

}  // namespace

bool networks_read(const LanguagePlan& plan) {
  for (const auto& language : plan.primary) {
    if (language.code == "chi_sim") return true;
    if (language.code == "chi_tra") return false;
  }
  return false;
}

std::filesystem::path network_model_dir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "ppocr";
  // An installed engine finds its models in the package's data folder; the build tree keeps
  // them beside the engine.
  auto installed = (exe.parent_path() / VEXTRAL_MODELS_FROM_ENGINE).lexically_normal();
  if (std::filesystem::exists(installed / "rec.onnx", error)) return installed;
  return exe.parent_path() / "ppocr";
}

std::optional<NetworkReading> recognize_with_networks(const DecodedImage& image,
                                                      const std::filesystem::path& model_dir) {
  const char* switch_value = std::getenv("VEXTRAL_OCR_NETWORKS");
  if (switch_value != nullptr && std::string(switch_value) == "off") return std::nullopt;
  if (!std::filesystem::exists(model_dir / "rec.onnx")) return std::nullopt;
  auto recognizer = vextral::ppocr::Recognizer::load(model_dir);
  if (!recognizer) throw EngineError(recognizer.error());
  // Dark-on-light glyphs size the text; a picture with none (light text on dark only) gives no
  // estimate and keeps the full detection size.
  auto lines =
      recognizer->recognize(to_mat(image.grey.get()), estimate_text_height(image.grey.get()));
  if (!lines) throw EngineError(lines.error());
  NetworkReading out;
  for (auto& line : *lines) {
    out.lines.push_back({std::move(line.text), line.confidence, line.box.x, line.box.y,
                         line.box.width, line.box.height});
  }
  for (const auto& entry : recognizer->alphabet()) {
    std::u32string character = decode_utf8(entry);
    if (character.size() == 1) out.known.insert(character.front());
  }
  return out;
}

}  // namespace ocr
