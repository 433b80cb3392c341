// Models kept loaded between the pictures of a serving engine (ocr --serve): the Chinese text
// networks and a few Tesseract language sets. A one-shot engine keeps nothing, so that its peak
// memory stays that of the models one picture needs at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tesseract {
class TessBaseAPI;
}
namespace ocr::ppocr {
class NetworkRecognizer;
}

namespace ocr {

// Users include <tesseract/baseapi.h> where an instance is freed.
using TesseractPtr = std::unique_ptr<tesseract::TessBaseAPI>;

// Switched on once by the serving loop, before the first picture.
void keep_models_between_pictures(bool keep);
bool models_kept();

// The networks of `model_dir`: the kept ones, else freshly loaded (and kept when models are kept).
// Throws EngineError when they fail to load.
std::shared_ptr<ppocr::NetworkRecognizer> take_networks(const std::filesystem::path& model_dir);

// A Tesseract instance loaded with `codes` from `data_dir` when one is kept, else nothing: the
// caller then loads its own. Taken instances are cleared of the previous picture and set back to
// automatic page layout.
TesseractPtr take_tesseract(const std::string& data_dir, const std::string& codes);
// Hands an instance back after a picture; kept for the next one when models are kept (at most
// kKeptLanguageSets, the least recently used goes), else freed.
void give_back_tesseract(const std::string& data_dir, const std::string& codes, TesseractPtr api);

inline constexpr size_t kKeptLanguageSets = 2;

}  // namespace ocr
