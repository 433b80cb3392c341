// Small text helpers shared by the engine's pieces.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace ocr {

// Narrows the view from both ends past std::isspace characters, so the result points into the
// caller's text and must not outlive it; an all-space text gives an empty view.
inline std::string_view trim_view(std::string_view text) {
  auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

inline std::string trim(std::string_view text) {
  return std::string(trim_view(text));
}

// Works byte by byte; the unsigned char cast keeps bytes above 127 from reaching std::tolower as
// negative values.
inline std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace ocr
