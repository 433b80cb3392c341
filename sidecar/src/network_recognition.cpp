/*
 * Decides whether the Chinese text networks read a language plan, finds their model folder and
 * wraps a shared NetworkRecognizer in NetworkReader, which turns its results into TextLine values.
 * NetworkReader::load goes through take_networks, so a serving engine reuses networks it kept,
 * while a one-shot engine loads them afresh. recognize_with_networks reads the whole grey picture,
 * sized by an estimated text height, then collects the alphabet entries that are one character
 * each. An empty result from load tells callers to keep Tesseract.
 */
#include "network_recognition.h"

#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine_error.h"
#include "line_text.h"
#include "model_cache.h"
#include "pix_mat.h"
#include "ppocr.h"
#include "prepare.h"
#include "utils/text.h"

#ifndef VEXTRAL_MODELS_FROM_ENGINE
#define VEXTRAL_MODELS_FROM_ENGINE "../../share/vextral-desktop/ppocr"
#endif

namespace ocr {

// Only the first Chinese code counts: {eng, chi_tra, chi_sim} gives false, and a list with no
// Chinese gives false.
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
  // Without the executable's path, the relative "ppocr" is resolved against the working directory.
  if (error) return "ppocr";
  // An installed engine finds its models in the package's data folder; the build tree keeps
  // them beside the engine.
  auto installed = (exe.parent_path() / VEXTRAL_MODELS_FROM_ENGINE).lexically_normal();
  // With an error code this check does not throw; an error counts as absent, so the folder beside
  // the engine is used.
  if (std::filesystem::exists(installed / "rec.onnx", error)) return installed;
  return exe.parent_path() / "ppocr";
}

NetworkReader::NetworkReader(std::shared_ptr<ppocr::NetworkRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}
NetworkReader::NetworkReader(NetworkReader&&) noexcept = default;
NetworkReader& NetworkReader::operator=(NetworkReader&&) noexcept = default;
NetworkReader::~NetworkReader() = default;

bool networks_available(const std::filesystem::path& model_dir) {
  const char* switch_value = std::getenv("VEXTRAL_OCR_NETWORKS");
  // Only the exact value "off" switches the networks off; "OFF" or "0" leaves them on.
  if (switch_value != nullptr && std::string(switch_value) == "off") return false;
  return std::filesystem::exists(model_dir / "rec.onnx");
}

std::optional<NetworkReader> NetworkReader::load(const std::filesystem::path& model_dir) {
  if (!networks_available(model_dir)) return std::nullopt;
  // A serving engine keeps the networks it loaded for its next picture.
  return NetworkReader(take_networks(model_dir));
}

// An empty LineParts is passed, so no detected box is parted.
std::vector<TextLine> NetworkReader::read_picture(const cv::Mat& grey, int text_height) {
  return read_picture(grey, text_height, nullptr);
}

std::vector<TextLine> NetworkReader::read_picture(const cv::Mat& grey, int text_height,
                                                  const LineParts& parts) {
  std::vector<TextLine> out;
  for (auto& line : recognizer_->recognize(grey, text_height, parts)) {
    out.push_back({std::move(line.text), line.confidence, line.box.x, line.box.y, line.box.width,
                   line.box.height});
  }
  return out;
}

TextLine NetworkReader::read_box(const cv::Mat& grey, int left, int top, int width, int height) {
  TextLine out{"", 0, left, top, width, height};
  // The box is clipped to the picture: (-5, 0, 20, 10) on a 100 x 50 picture becomes (0, 0, 15,
  // 10).
  cv::Rect box = cv::Rect(left, top, width, height) & cv::Rect(0, 0, grey.cols, grey.rows);
  // A clipped box under two pixels wide or tall returns the caller's unclipped box with empty text
  // and confidence 0.
  if (box.width < 2 || box.height < 2) return out;
  cv::Mat bgr;
  cv::cvtColor(grey(box), bgr, cv::COLOR_GRAY2BGR);
  auto line = recognizer_->read_line(bgr);
  out.text = std::move(line.text);
  out.confidence = line.confidence;
  return out;
}

const std::vector<std::string>& NetworkReader::alphabet() const {
  return recognizer_->alphabet();
}

std::optional<NetworkReading> recognize_with_networks(const DecodedImage& image,
                                                      const std::filesystem::path& model_dir) {
  auto reader = NetworkReader::load(model_dir);
  if (!reader) return std::nullopt;
  // Dark-on-light glyphs size the text; a picture with none (light text on dark only) gives no
  // estimate and keeps the full detection size.
  NetworkReading out;
  out.lines =
      reader->read_picture(to_mat(image.grey.get()), estimate_text_height(image.grey.get()));
  for (const auto& entry : reader->alphabet()) {
    std::u32string character = vextral::decode_utf8(entry);
    // Entries that decode to more or fewer than one code point are left out of known.
    if (character.size() == 1) out.known.insert(character.front());
  }
  return out;
}

}  // namespace ocr
