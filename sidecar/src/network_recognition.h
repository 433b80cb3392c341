// The Chinese text networks as the engine's recogniser for language lists with a Chinese tag.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include <opencv2/core.hpp>

#include "image.h"
#include "languages.h"
#include "text_line.h"

namespace ocr::ppocr {
class NetworkRecognizer;
}

namespace ocr {

// Whether the networks read this list: its first Chinese language is Simplified. The networks'
// character set is Simplified-centred and misses many Traditional characters, so lists that put
// Traditional Chinese first keep Tesseract with its Traditional data.
bool networks_read(const LanguagePlan& plan);

// The model folder: the installed tree's (lib/vextral-desktop/../../share/vextral-desktop/ppocr)
// when it holds the models, else "ppocr" beside the running executable.
std::filesystem::path network_model_dir();

// Whether the networks would read: the model folder holds them and VEXTRAL_OCR_NETWORKS is not
// "off".
bool networks_available(const std::filesystem::path& model_dir);

// The picture's lines read by the detection and recognition networks, in reading order (columns
// left to right, each top to bottom), in the picture's own pixels. Nothing when the model folder
// is missing or VEXTRAL_OCR_NETWORKS is "off" (the benchmark's Tesseract run), so that the engine
// keeps Tesseract; throws EngineError when the networks fail.
struct NetworkReading {
  std::vector<TextLine> lines;
  std::unordered_set<char32_t> known;  // the characters the recognition network can give
};
std::optional<NetworkReading> recognize_with_networks(const DecodedImage& image,
                                                      const std::filesystem::path& model_dir);

// The networks loaded once for many reads (the cells of a table).
class NetworkReader {
 public:
  // Nothing when the model folder is missing or VEXTRAL_OCR_NETWORKS is "off"; throws EngineError
  // when the networks fail to load.
  static std::optional<NetworkReader> load(const std::filesystem::path& model_dir);

  // The lines of a grey picture in reading order, in its pixels; text_height as for detection.
  std::vector<TextLine> read_picture(const cv::Mat& grey, int text_height);
  // The same with each detected line box parted first: `parts` gives the stretches [from, to) of
  // x to read as lines of their own (fewer than two: the line is read whole).
  using LineParts = std::function<std::vector<std::pair<int, int>>(const cv::Rect& box)>;
  std::vector<TextLine> read_picture(const cv::Mat& grey, int text_height, const LineParts& parts);
  // One upright box of `grey` read as one line; an empty text when nothing was read.
  TextLine read_box(const cv::Mat& grey, int left, int top, int width, int height);
  const std::vector<std::string>& alphabet() const;

  NetworkReader(NetworkReader&&) noexcept;
  NetworkReader& operator=(NetworkReader&&) noexcept;
  ~NetworkReader();

 private:
  explicit NetworkReader(std::shared_ptr<ppocr::NetworkRecognizer> recognizer);
  std::shared_ptr<ppocr::NetworkRecognizer> recognizer_;
};

}  // namespace ocr
