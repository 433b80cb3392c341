// Text clean-up of recognised lines.
#pragma once

#include <string>
#include <unordered_set>

namespace ocr {

// True when the UTF-8 text holds at least one Han character.
bool has_han(const std::string& text);

// The number of Han characters in the UTF-8 text.
int count_han(const std::string& text);

// Whether the Chinese text is written in Traditional script: of its characters that exist in one
// script only, at least two and more than two thirds are Traditional. Characters common to both
// scripts, Latin text and a stray misread character decide nothing.
bool mostly_traditional(const std::string& text);

// Chinese lines come back from the recogniser with ASCII or wrong punctuation and with spaces
// between characters. Restores full-width punctuation next to Chinese text (": " after a Han
// character becomes "：", "(截图)" becomes "（截图）", a "《" closed by "）" becomes "（") and
// removes spaces between two CJK characters. Lines without Han characters pass unchanged, and
// ASCII punctuation between Latin letters or digits ("127.0.0.1:8888") is kept.
std::string repair_chinese_punctuation(const std::string& line);

// One line read by the text networks and by Tesseract, merged character by character along their
// cheapest alignment. The networks are the better reader of every character they know (`known`)
// but drop or replace the Chinese characters they do not; Tesseract is the better reader of Latin
// letters and digits and of the full-width marks of Traditional fonts. Where the readings differ,
// each character comes from the better reader for it; a space either reader saw is kept (the
// punctuation repair removes those between Chinese characters).
std::string merge_line_readings(const std::string& network, const std::string& other,
                                const std::unordered_set<char32_t>& known);

}  // namespace ocr
