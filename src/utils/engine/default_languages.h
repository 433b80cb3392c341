// The recognition languages used when the user has chosen none: Simplified and Traditional Chinese
// and English, in the engine's order of preference. The settings pages keep the same default.
#pragma once

namespace vextral {

inline constexpr const char* kDefaultLanguages = "zh-Hans,zh-Hant,en-US";

}  // namespace vextral
