/*
 * Maps a comma-separated list of language tags to Tesseract data codes and builds a plan in which
 * at most one Chinese script is primary. It also finds the data folder and checks that every
 * planned code has its file there. plan_languages is expected to run first, then check_installed
 * with tessdata_dir(). The plan's methods give the '+'-joined code strings to load, either with
 * the other Chinese script swapped in or with it alone.
 */
#include "languages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine_error.h"
#include "utils/text.h"

namespace ocr {
namespace {

bool is_chinese(const std::string& code) {
  return code == "chi_sim" || code == "chi_tra";
}

// Joins the codes in order with '+'; an empty vector gives an empty string.
std::string join_codes(const std::vector<Language>& languages) {
  std::string out;
  for (const auto& language : languages) {
    if (!out.empty()) out += '+';
    out += language.code;
  }
  return out;
}

}  // namespace

std::string package_for(const std::string& code) {
  std::string name = code;
  // Replaces every underscore: "chi_sim" gives "tesseract-ocr-chi-sim".
  std::replace(name.begin(), name.end(), '_', '-');
  return "tesseract-ocr-" + name;
}

std::optional<std::string> code_for_tag(const std::string& tag) {
  static const std::map<std::string, std::string> exact = {
      {"zh-hans", "chi_sim"}, {"zh-cn", "chi_sim"}, {"zh-sg", "chi_sim"}, {"zh", "chi_sim"},
      {"zh-hant", "chi_tra"}, {"zh-tw", "chi_tra"}, {"zh-hk", "chi_tra"}, {"zh-mo", "chi_tra"},
      {"en", "eng"},          {"fr", "fra"},        {"de", "deu"},        {"it", "ita"},
      {"es", "spa"},          {"pt", "por"},        {"ja", "jpn"},        {"ko", "kor"},
  };
  std::string key = vextral::to_lower(tag);
  // After this step "ZH_tw" and "zh-TW" are both "zh-tw". "en-US" misses, is cut to "en" and gives
  // "eng". "xx" misses, has no dash and ends the loop.
  std::replace(key.begin(), key.end(), '_', '-');
  // Try the whole tag, then drop trailing subtags: "zh-Hans-CN" -> "zh-hans" -> "zh".
  while (!key.empty()) {
    if (auto it = exact.find(key); it != exact.end()) return it->second;
    size_t dash = key.rfind('-');
    if (dash == std::string::npos) break;
    key.resize(dash);
  }
  return std::nullopt;
}

std::string LanguagePlan::primary_codes() const {
  return join_codes(primary);
}

// Puts the fallback first, then the non-Chinese primaries: primary {chi_sim, eng} with fallback
// chi_tra gives "chi_tra+eng".
std::string LanguagePlan::fallback_codes() const {
  if (!fallback) return {};
  std::vector<Language> set{*fallback};
  for (const auto& language : primary) {
    if (!is_chinese(language.code)) set.push_back(language);
  }
  return join_codes(set);
}

bool LanguagePlan::has_chinese() const {
  return std::any_of(primary.begin(), primary.end(),
                     [](const Language& l) { return is_chinese(l.code); });
}

// Swaps the first Chinese primary with the fallback: {chi_sim, eng} + chi_tra becomes {chi_tra,
// eng} + chi_sim. Without a fallback the copy is unchanged.
LanguagePlan LanguagePlan::other_script_first() const {
  LanguagePlan swapped = *this;
  if (!fallback) return swapped;
  auto chinese = std::find_if(swapped.primary.begin(), swapped.primary.end(),
                              [](const Language& l) { return is_chinese(l.code); });
  if (chinese != swapped.primary.end()) std::swap(*chinese, *swapped.fallback);
  return swapped;
}

LanguagePlan plan_languages(const std::string& list) {
  LanguagePlan plan;
  std::vector<Language> all;
  size_t start = 0;
  // The loop uses <= so the piece after the last comma is read. Empty pieces are skipped, so "" or
  // "," ends with no languages and throws.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string tag = vextral::trim(list.substr(start, comma - start));
    start = comma + 1;
    if (tag.empty()) continue;
    auto code = code_for_tag(tag);
    if (!code) {
      throw EngineError("unknown language tag \"" + tag +
                        "\": supported are zh-Hans, zh-Hant, en-US, fr-FR, de-DE, it-IT, es-ES, "
                        "pt-BR, ja and ko");
    }
    // Deduplicates by code and keeps the first tag: "zh-CN,zh-Hans" keeps "zh-CN" only.
    bool seen =
        std::any_of(all.begin(), all.end(), [&](const Language& l) { return l.code == *code; });
    if (!seen) all.push_back({tag, *code});
  }
  if (all.empty()) throw EngineError("no recognition language given");
  // Since each code is held once, at most two Chinese entries reach this loop. The first becomes
  // primary and the second the fallback: "en,zh-Hant,zh-Hans" gives primary eng and chi_tra with
  // fallback chi_sim.
  for (const auto& language : all) {
    bool chinese_taken = std::any_of(plan.primary.begin(), plan.primary.end(),
                                     [](const Language& l) { return is_chinese(l.code); });
    if (is_chinese(language.code) && chinese_taken) {
      plan.fallback = language;
    } else {
      plan.primary.push_back(language);
    }
  }
  return plan;
}

std::string tessdata_dir() {
  // An empty TESSDATA_PREFIX counts as unset.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return prefix;
  return "/usr/share/tesseract-ocr/5/tessdata";
}

void check_installed(const LanguagePlan& plan, const std::string& dir) {
  std::vector<Language> all = plan.primary;
  if (plan.fallback) all.push_back(*plan.fallback);
  for (const auto& language : all) {
    // With an error_code, is_regular_file does not throw; a path that cannot be inspected counts
    // as not installed.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(
            std::filesystem::path(dir) / (language.code + ".traineddata"), ignored)) {
      throw EngineError("the language data for \"" + language.tag + "\" (" + language.code +
                        ") is not installed: install the Debian package " +
                        package_for(language.code));
    }
  }
}

}  // namespace ocr
