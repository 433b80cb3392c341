/*
 * Reads text lines from a picture with Tesseract. The constructor loads the primary languages into
 * one engine, and `recognize` runs a full-page pass over it. That pass gathers the words of each
 * Tesseract text line, splits them at wide gaps into TextLine values, then re-reads weak lines
 * containing Han characters with a second engine. The second engine is loaded on first need and
 * kept. Both engines are members reused across calls, and each is cleared after its pass.
 */
#include "recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <set>

#include "engine_error.h"
#include "line_text.h"

namespace ocr {
namespace {

// Items on one baseline further apart than this many line heights are separate lines: a label and
// its value in a settings row, two columns of a table.
constexpr double kSplitGapInHeights = 2.0;
// Chinese lines read less surely than this are read again with the other Chinese script.
constexpr double kFallbackBelow = 0.80;

// Confidence is Tesseract's word confidence on its 0 to 100 scale; the box is as BoundingBox
// reports it.
struct Word {
  std::string text;
  double confidence;
  int left, top, right, bottom;
};

// GetUTF8Text hands over a new[] buffer that the caller must free; a null pointer becomes an empty
// string.
std::string take_text(char* text) {
  std::string out = text ? text : "";
  delete[] text;
  return out;
}

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Requires at least one word. The line's confidence is the word confidences weighted by byte
// length and scaled to 0..1: "a" at 90 and "hello" at 60 give (90 + 300) / 6 = 65, so 0.65. The
// box is the union of the word boxes.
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
  // An empty list adds nothing, which lets `recognize` flush before its first line. The gap limit
  // uses the tallest word: at height 20, a gap of 41 pixels splits and one of 40 does not.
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

Recognizer::Recognizer(LanguagePlan plan, std::string data_dir)
    : plan_(std::move(plan)), data_dir_(std::move(data_dir)) {
  primary_ = load(plan_.primary_codes());
}

Recognizer::~Recognizer() = default;

std::unique_ptr<tesseract::TessBaseAPI> Recognizer::load(const std::string& codes) {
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
    // Wrapping both in '+' matches whole codes only, so a code that is merely a prefix of a
    // requested one is not counted as requested.
    bool requested = ("+" + codes + "+").find("+" + language.code + "+") != std::string::npos;
    if (requested && !have.count(language.code)) {
      throw EngineError("the language data for \"" + language.tag + "\" (" + language.code +
                        ") could not be loaded: reinstall the Debian package " +
                        package_for(language.code));
    }
  }
  // Polarity is settled per region before recognition; the per-line inversion test only costs.
  api->SetVariable("tessedit_do_invert", "0");
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return api;
}

std::vector<TextLine> Recognizer::recognize(Pix* grey) {
  primary_->SetImage(grey);
  if (primary_->Recognize(nullptr) != 0) throw EngineError("recognition failed");
  std::vector<TextLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(primary_->GetIterator());
  if (!it) return lines;
  std::vector<Word> words;
  do {
    // The previous line's words are flushed before this line's first word is read, so each line's
    // words stay together.
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      split_line(words, lines);
      words.clear();
    }
    std::string text = trim(take_text(it->GetUTF8Text(tesseract::RIL_WORD)));
    // In a do-while, `continue` jumps to the condition, so the iterator still advances past a
    // blank word.
    if (text.empty()) continue;
    Word word{text, it->Confidence(tesseract::RIL_WORD), 0, 0, 0, 0};
    it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
    words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  split_line(words, lines);
  primary_->Clear();

  for (auto& line : lines) {
    // A retry happens only when the plan has a fallback, the line reads below 0.80, and it holds
    // Han text.
    if (plan_.fallback && line.confidence < kFallbackBelow && has_han(line.text)) {
      retry_with_fallback(grey, line);
    }
  }
  return lines;
}

void Recognizer::retry_with_fallback(Pix* grey, TextLine& line) {
  // The fallback engine is loaded on the first retry and kept; it reads only the given rectangle,
  // as a single line.
  if (!fallback_) {
    fallback_ = load(plan_.fallback_codes());
    fallback_->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  }
  // The padding is a quarter of the line height, at least 2 pixels: a 40-pixel line gets 10 on
  // each side, clamped to the picture.
  int pad = std::max(2, line.height / 4);
  int left = std::max(0, line.left - pad), top = std::max(0, line.top - pad);
  int right = std::min<int>(pixGetWidth(grey), line.left + line.width + pad);
  int bottom = std::min<int>(pixGetHeight(grey), line.top + line.height + pad);
  fallback_->SetImage(grey);
  fallback_->SetRectangle(left, top, right - left, bottom - top);
  std::string text = trim(take_text(fallback_->GetUTF8Text()));
  double confidence = fallback_->MeanTextConf() / 100.0;
  fallback_->Clear();
  // The line's box stays as found; its text and confidence change only when the fallback reads
  // something more confidently.
  if (!text.empty() && confidence > line.confidence) {
    line.text = text;
    line.confidence = confidence;
  }
}

}  // namespace ocr
