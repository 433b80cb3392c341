// Language tags of the setting "ocr_text_lang" mapped to Tesseract language data.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ocr {

struct Language {
  std::string tag;   // as requested, e.g. "zh-Hans"
  std::string code;  // Tesseract data name, e.g. "chi_sim"
};

// The Debian package that ships a language's data: "chi_sim" -> "tesseract-ocr-chi-sim".
std::string package_for(const std::string& code);

// The mapping of one tag (case-insensitive; a region or script it does not know falls back to
// the base language). Returns nothing for an unknown tag.
std::optional<std::string> code_for_tag(const std::string& tag);

// What the engine loads for a language list. Simplified and Traditional Chinese are never loaded
// together: with both in one model set, Simplified text comes out in Traditional characters. The
// first one named is primary and the other serves as a per-line fallback.
struct LanguagePlan {
  std::vector<Language> primary;
  std::optional<Language> fallback;

  std::string primary_codes() const;   // "chi_sim+eng"
  std::string fallback_codes() const;  // the fallback script with the non-Chinese languages
  bool has_chinese() const;
  // The same languages with the fallback script in the place of the primary Chinese one.
  LanguagePlan other_script_first() const;
};

// Throws EngineError naming the tag for an unknown tag or an empty list.
LanguagePlan plan_languages(const std::string& list);

// The folder of the language data: $TESSDATA_PREFIX, else Debian's folder.
std::string tessdata_dir();

// Throws EngineError naming the tag and its Debian package when its data file is missing.
void check_installed(const LanguagePlan& plan, const std::string& dir);

}  // namespace ocr
