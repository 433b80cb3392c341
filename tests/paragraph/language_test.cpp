/*
 * Checks that detect_language gives ISO 639-3 codes, tells Chinese from Japanese by kana appearing
 * among Han, gives nothing for text without letters, and follows the script with the most
 * characters on a mixed line.
 */
#include "utils/paragraph/language.h"

#include <gtest/gtest.h>

namespace vextral {
namespace {

TEST(DetectLanguage, GivesIso6393CodesAndNothingWithoutLetters) {
  struct Case {
    const char* text;
    std::optional<std::string> lang;
  };
  const Case cases[] = {
      {"这是一个测试文本，用来检查语言", "cmn"},
      {"東京", "cmn"},  // Han alone is Chinese, however short
      {"日本語のテキストです", "jpn"},
      {"東京タワー", "jpn"},  // any kana among Han makes it Japanese
      {"안녕하세요 세계", "kor"},
      {"The quick brown fox jumps over the lazy dog", "eng"},
      {"Bonjour tout le monde, comment allez-vous", "fra"},
      {"Mit freundlichen Grüßen und bis bald", "deu"},
      {"Привет, как у тебя дела сегодня", "rus"},
      {"12345 -- 678.90", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(detect_language(c.text), c.lang) << c.text;
}

TEST(DetectLanguage, MixedLineFollowsTheMajorityScript) {
  EXPECT_EQ(detect_language("使用 Python 编程语言来写代码"), "cmn");
  EXPECT_EQ(detect_language("Install the 软件 package before running the program"), "eng");
}

}  // namespace
}  // namespace vextral
