#include "tesseract_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <set>

#include "engine_error.h"
#include "line_text.h"
#include "model_cache.h"
#include "utils/text.h"

namespace ocr {
namespace {

// Items on one baseline further apart than this many line heights are separate lines: a label and
// its value in a settings row, two columns of a table.
constexpr double kSplitGapInHeights = 2.0;
// A picture whose Chinese lines (of at least kMinHanForVote characters) have a median confidence
// below kOtherScriptBelow is read again in the other Chinese script, which is kept when its median
// is higher by kOtherScriptMargin.
constexpr int kMinHanForVote = 4;
constexpr double kOtherScriptBelow = 0.83;
constexpr double kOtherScriptMargin = 0.06;

double median(std::vector<double> values) {
  auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Word {
  std::string text;
  double confidence;
  int left, top, right, bottom;
};

std::string take_text(char* text) {
  std::string out = text ? text : "";
  delete[] text;
  return out;
}

TextLine join(const std::vector<Word>& words) {
  TextLine line;
  int left = words.front().left, top = words.front().top;
  int right = words.front().right, bottom = words.front().bottom;
  double confidence = 0;
  size_t weight = 0;
  for (const auto& word : words) {
    if (!line.text.empty()) line.text += ' ';
    line.text += word.text;
    left = std::min(left, word.left);
    top = std::min(top, word.top);
    right = std::max(right, word.right);
    bottom = std::max(bottom, word.bottom);
    confidence += word.confidence * word.text.size();
    weight += word.text.size();
  }
  line.confidence = weight ? confidence / weight / 100.0 : 0;
  line.left = left;
  line.top = top;
  line.width = right - left;
  line.height = bottom - top;
  return line;
}

// Splits the words of one recognised line at wide gaps.
void split_line(const std::vector<Word>& words, std::vector<TextLine>& out) {
  if (words.empty()) return;
  int height = 0;
  for (const auto& word : words) height = std::max(height, word.bottom - word.top);
  std::vector<Word> part;
  for (const auto& word : words) {
    if (!part.empty() && word.left - part.back().right > kSplitGapInHeights * height) {
      out.push_back(join(part));
      part.clear();
    }
    part.push_back(word);
  }
  out.push_back(join(part));
}

}  // namespace

TesseractRecognizer::TesseractRecognizer(LanguagePlan plan, std::string data_dir)
    : plan_(std::move(plan)), data_dir_(std::move(data_dir)) {
  primary_ = load(plan_.primary_codes());
}

TesseractRecognizer::~TesseractRecognizer() {
  give_back_tesseract(data_dir_, plan_.primary_codes(), std::move(primary_));
  if (plan_.fallback) give_back_tesseract(data_dir_, plan_.fallback_codes(), std::move(fallback_));
}

std::unique_ptr<tesseract::TessBaseAPI> TesseractRecognizer::load(const std::string& codes) {
  // A serving engine keeps the sets it loaded, already checked.
  if (auto kept = take_tesseract(data_dir_, codes)) return kept;
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(data_dir_.c_str(), codes.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw EngineError("the language data \"" + codes + "\" could not be loaded from " + data_dir_);
  }
  // Tesseract drops a language whose data fails to load without a word: check every one.
  std::vector<std::string> loaded;
  api->GetLoadedLanguagesAsVector(&loaded);
  std::set<std::string> have(loaded.begin(), loaded.end());
  std::vector<Language> wanted = plan_.primary;
  if (plan_.fallback) wanted.push_back(*plan_.fallback);
  for (const auto& language : wanted) {
    bool requested = ("+" + codes + "+").find("+" + language.code + "+") != std::string::npos;
    if (requested && !have.count(language.code)) {
      throw EngineError("the language data for \"" + language.tag + "\" (" + language.code +
                        ") could not be loaded: reinstall the Debian package " +
                        package_for(language.code));
    }
  }
  // Polarity is settled per region before recognition; the per-line inversion test only costs.
  api->SetVariable("tessedit_do_invert", "0");
  // Tesseract reports its guesses ("Estimating resolution as ...") on standard error for every
  // picture without a resolution; the engine's error stream is for real errors. Failures still
  // reach the engine as return values.
  api->SetVariable("debug_file", "/dev/null");
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return api;
}

std::vector<TextLine> TesseractRecognizer::recognize(Pix* grey) {
  boxes_of_ = nullptr;
  primary_->SetImage(grey);
  if (primary_->Recognize(nullptr) != 0) throw EngineError("recognition failed");
  std::vector<TextLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(primary_->GetIterator());
  if (!it) return lines;
  std::vector<Word> words;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      split_line(words, lines);
      words.clear();
    }
    std::string text = vextral::trim(take_text(it->GetUTF8Text(tesseract::RIL_WORD)));
    if (text.empty()) continue;
    Word word{text, it->Confidence(tesseract::RIL_WORD), 0, 0, 0, 0};
    it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
    words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  split_line(words, lines);
  primary_->Clear();

  if (plan_.fallback) try_other_script(grey, lines);
  return lines;
}

std::string TesseractRecognizer::read_line(tesseract::TessBaseAPI& api, Pix* grey,
                                           const TextLine& line, double& confidence, int pad) {
  api.SetImage(grey);
  std::string text = read_rectangle(api, grey, line, confidence, pad);
  api.Clear();
  return text;
}

std::string TesseractRecognizer::read_rectangle(tesseract::TessBaseAPI& api, Pix* grey,
                                                const TextLine& line, double& confidence, int pad) {
  if (pad < 0) pad = std::max(2, line.height / 4);
  int left = std::max(0, line.left - pad), top = std::max(0, line.top - pad);
  int right = std::min<int>(pixGetWidth(grey), line.left + line.width + pad);
  int bottom = std::min<int>(pixGetHeight(grey), line.top + line.height + pad);
  api.SetRectangle(left, top, right - left, bottom - top);
  std::string text = vextral::trim(take_text(api.GetUTF8Text()));
  confidence = api.MeanTextConf() / 100.0;
  return text;
}

std::vector<TextLine> TesseractRecognizer::read_lines(Pix* grey, std::vector<TextLine> lines) {
  // The boxes are known: Tesseract's own layout analysis is skipped, which on plain paragraphs
  // sometimes drops a run of characters after a full-width comma.
  boxes_of_ = nullptr;
  primary_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (auto& line : lines) {
    double confidence = 0;
    line.text = line.height > line.width ? "" : read_line(*primary_, grey, line, confidence);
    line.confidence = confidence;
  }
  return lines;
}

std::vector<TextLine> TesseractRecognizer::recognize_words(Pix* grey) {
  boxes_of_ = nullptr;
  primary_->SetPageSegMode(tesseract::PSM_AUTO);
  primary_->SetImage(grey);
  if (primary_->Recognize(nullptr) != 0) throw EngineError("recognition failed");
  std::vector<TextLine> words;
  std::unique_ptr<tesseract::ResultIterator> it(primary_->GetIterator());
  if (it) {
    do {
      std::string text = vextral::trim(take_text(it->GetUTF8Text(tesseract::RIL_WORD)));
      if (text.empty()) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
      words.push_back({text, it->Confidence(tesseract::RIL_WORD) / 100.0, left, top, right - left,
                       bottom - top});
    } while (it->Next(tesseract::RIL_WORD));
  }
  primary_->Clear();
  return words;
}

TextLine TesseractRecognizer::read_box(Pix* grey, const TextLine& box, bool block) {
  primary_->SetPageSegMode(block ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SINGLE_LINE);
  TextLine out = box;
  // A table reads many cells of one picture: Tesseract copies the whole picture on every
  // SetImage, so its copy stays for the next box (a new rectangle clears the last results).
  if (boxes_of_ != grey) {
    primary_->SetImage(grey);
    boxes_of_ = grey;
  }
  out.text = read_rectangle(*primary_, grey, box, out.confidence, 0);
  // Tesseract answers an empty box with a confidence of its own; nothing read is no confidence.
  if (out.text.empty()) out.confidence = 0;
  return out;
}

void TesseractRecognizer::try_other_script(Pix* grey, std::vector<TextLine>& lines) {
  // The primary script reads its own text with high confidence; text in the other script comes
  // back with many lines in doubt. Per-line comparison is no judge (the Traditional model reads
  // Simplified text confidently, into Traditional characters), so the whole picture switches or
  // nothing does.
  std::vector<size_t> chinese;
  std::vector<double> before;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (count_han(lines[i].text) >= kMinHanForVote) {
      chinese.push_back(i);
      before.push_back(lines[i].confidence);
    }
  }
  if (chinese.empty() || median(before) >= kOtherScriptBelow) return;

  // Free the primary models before loading the others: peak memory stays that of one set (a
  // serving engine keeps them for its next picture instead).
  give_back_tesseract(data_dir_, plan_.primary_codes(), std::move(primary_));
  fallback_ = load(plan_.fallback_codes());
  fallback_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  std::vector<std::string> texts;
  std::vector<double> after;
  for (size_t i : chinese) {
    double confidence = 0;
    texts.push_back(read_line(*fallback_, grey, lines[i], confidence));
    after.push_back(confidence);
  }
  if (median(after) < median(before) + kOtherScriptMargin) return;
  for (size_t k = 0; k < chinese.size(); ++k) {
    if (texts[k].empty()) continue;
    lines[chinese[k]].text = texts[k];
    lines[chinese[k]].confidence = after[k];
  }
  // Shorter Chinese lines follow the picture's script too.
  for (auto& line : lines) {
    if (has_han(line.text) && count_han(line.text) < kMinHanForVote) {
      double confidence = 0;
      std::string text = read_line(*fallback_, grey, line, confidence);
      if (!text.empty()) {
        line.text = text;
        line.confidence = confidence;
      }
    }
  }
}

}  // namespace ocr
