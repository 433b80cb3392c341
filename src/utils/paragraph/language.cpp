// Chinese, Japanese and Korean are told apart by their scripts: a statistical detector trained on
// documents guesses between Chinese and Japanese on a short line of Han characters, while the
// script decides it exactly (kana means Japanese, Hangul Korean, Han alone Chinese). Every other
// text goes to CLD2 (Debian's libcld2) in best-effort mode, whose ISO 639-1 answers are mapped
// to ISO 639-3.
#include "utils/paragraph/language.h"

#include <cld2/public/compact_lang_det.h>
#include <malloc.h>
#include <cstdio>  // before the detector header, which uses FILE without including it

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "utils/paragraph/unicode_regex.h"
#include "utils/text.h"

namespace vextral {
namespace {

struct CodePair {
  const char* two;
  const char* three;
};

constexpr CodePair kCodes[] = {
#include "utils/paragraph/language_codes.inc"
};

bool in(char32_t c, char32_t lo, char32_t hi) {
  return c >= lo && c <= hi;
}

bool is_hangul(char32_t c) {
  return in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) ||
         in(c, 0xAC00, 0xD7FF);
}
bool is_kana(char32_t c) {
  // Hiragana and Katakana letters (without the shared middle dot U+30FB), the phonetic
  // extensions and the half-width forms.
  return (in(c, 0x3041, 0x30FF) && c != 0x30FB && c != 0x30A0) || in(c, 0x31F0, 0x31FF) ||
         in(c, 0xFF66, 0xFF9F);
}

std::optional<std::string> to_iso639_3(const char* code) {
  std::size_t n = std::strlen(code);
  if (std::strcmp(code, "zh") == 0 || std::strcmp(code, "zh-Hant") == 0) return "cmn";
  if (n == 2) {
    auto it = std::lower_bound(
        std::begin(kCodes), std::end(kCodes), code,
        [](const CodePair& p, const char* c) { return std::strcmp(p.two, c) < 0; });
    if (it != std::end(kCodes) && std::strcmp(it->two, code) == 0) return std::string(it->three);
    return std::nullopt;
  }
  // The detector's three-letter codes are ISO 639-3 already, except its placeholders.
  bool letters = n == 3 && std::all_of(code, code + 3, [](char c) { return c >= 'a' && c <= 'z'; });
  if (!letters || std::strcmp(code, "xxx") == 0 || std::strncmp(code, "zz", 2) == 0)
    return std::nullopt;
  return std::string(code);
}

// CLD2 allocates and frees a few hundred KiB on every call. With glibc's default trim threshold
// (128 KiB) each free hands that memory back to the system and the next call maps it again,
// which costs about 0.5 ms per line instead of a few microseconds. Keeping up to 4 MiB of free
// heap per arena avoids the round trip.
void keep_heap_for_detector() {
  static const bool tuned = [] { return mallopt(M_TRIM_THRESHOLD, 4 << 20) == 1; }();
  (void)tuned;
}

}  // namespace

std::optional<std::string> detect_language(std::string_view text) {
  keep_heap_for_detector();
  static const UnicodeRegex letter(R"(\p{L})");
  std::size_t letters = letter.count(text);
  if (letters == 0) return std::nullopt;

  std::size_t hangul = 0, kana = 0, han = 0;
  for (char32_t c : decode_utf8(text)) {
    hangul += is_hangul(c);
    kana += is_kana(c);
    han += is_han(c);
  }
  std::size_t cjk = hangul + kana + han;
  if (cjk * 2 > letters) {
    if (hangul >= kana + han) return "kor";
    if (kana > 0) return "jpn";
    return "cmn";
  }

  CLD2::Language top3[3];
  int percent3[3];
  double score3[3];
  int text_bytes = 0;
  bool reliable = false;
  int valid_prefix = 0;
  CLD2::Language lang = CLD2::ExtDetectLanguageSummaryCheckUTF8(
      text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)), true, nullptr,
      CLD2::kCLDFlagBestEffort, top3, percent3, score3, nullptr, &text_bytes, &reliable,
      &valid_prefix);
  if (lang == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
  return to_iso639_3(CLD2::LanguageCode(lang));
}

bool is_cmn_or_jpn(const std::optional<std::string>& lang) {
  return lang && (*lang == "cmn" || *lang == "jpn");
}

bool is_cjk(const std::optional<std::string>& lang) {
  return is_cmn_or_jpn(lang) || (lang && *lang == "kor");
}

}  // namespace vextral
