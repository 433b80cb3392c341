#include "model_cache.h"

#include <tesseract/baseapi.h>

#include <list>
#include <utility>

#include "engine_error.h"
#include "ppocr.h"

namespace ocr {
namespace {

// The engine reads one picture at a time: no locking.
bool keep = false;

struct KeptNetworks {
  std::filesystem::path dir;
  std::shared_ptr<ppocr::NetworkRecognizer> recognizer;
};
KeptNetworks kept_networks;

struct KeptTesseract {
  std::string key;
  TesseractPtr api;
};
// Most recently used first.
std::list<KeptTesseract> kept_tesseract;

std::string key_of(const std::string& data_dir, const std::string& codes) {
  return data_dir + '\n' + codes;
}

}  // namespace

void keep_models_between_pictures(bool on) {
  keep = on;
  if (!on) {
    kept_networks = {};
    kept_tesseract.clear();
  }
}

bool models_kept() {
  return keep;
}

std::shared_ptr<ppocr::NetworkRecognizer> take_networks(const std::filesystem::path& model_dir) {
  if (kept_networks.recognizer && kept_networks.dir == model_dir) return kept_networks.recognizer;
  auto recognizer =
      std::make_shared<ppocr::NetworkRecognizer>(ppocr::NetworkRecognizer::load(model_dir));
  if (keep) kept_networks = {model_dir, recognizer};
  return recognizer;
}

TesseractPtr take_tesseract(const std::string& data_dir, const std::string& codes) {
  const std::string key = key_of(data_dir, codes);
  for (auto it = kept_tesseract.begin(); it != kept_tesseract.end(); ++it) {
    if (it->key != key) continue;
    TesseractPtr api = std::move(it->api);
    kept_tesseract.erase(it);
    return api;
  }
  return nullptr;
}

void give_back_tesseract(const std::string& data_dir, const std::string& codes, TesseractPtr api) {
  if (!api || !keep) return;
  // Nothing of this picture reaches the next: its results, its page layout mode and whatever
  // the classifier adapted to are dropped.
  api->Clear();
  api->ClearAdaptiveClassifier();
  api->SetPageSegMode(tesseract::PSM_AUTO);
  kept_tesseract.push_front({key_of(data_dir, codes), std::move(api)});
  while (kept_tesseract.size() > kKeptLanguageSets) kept_tesseract.pop_back();
}

}  // namespace ocr
