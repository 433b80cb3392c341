// Language of a short text (one recognised line, or a page of them) as an ISO 639-3 code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vextral {

// "cmn" (Chinese), "jpn", "kor", "eng", "fra", ... or nothing when the text has no letters or
// cannot be classified. `text` must be valid UTF-8.
std::optional<std::string> detect_language(std::string_view text);

// True for the languages written without spaces between words in our output: "cmn" and "jpn".
bool is_cmn_or_jpn(const std::optional<std::string>& lang);
// True for "cmn", "jpn" and "kor".
bool is_cjk(const std::optional<std::string>& lang);

}  // namespace vextral
