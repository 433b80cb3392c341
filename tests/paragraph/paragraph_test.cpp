/*
 * Tests paragraph reconstruction over OCR engine output. Paragraph::from reads lines with text,
 * confidence and boundingBox; reconstruct decides for each line whether a line feed follows it;
 * output and parse write the lines back with lineFeed, lang and the joined text_all. The helpers
 * build engine documents from boxes and read the lineFeed flags back. format_json, which breaks
 * after every line without reconstruction, and plain_number_text are tested too.
 */
#include "utils/paragraph/paragraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vextral {
namespace {

using json = nlohmann::ordered_json;

// Pixel geometry, which engine_doc writes as boundingBox [[left, top], [width, height]].
struct Box {
  std::string text;
  double left, top, width, height;
};

// An engine document with one line per box.
std::string engine_doc(const std::vector<Box>& boxes, json size = {{"width", 800}}) {
  json lines = json::array();
  for (const auto& b : boxes)
    lines.push_back({{"text", b.text},
                     {"confidence", 0.9},
                     {"boundingBox", {{b.left, b.top}, {b.width, b.height}}}});
  return json{{"lines", lines}, {"size", size}}.dump();
}

json reconstruct(const std::string& doc) {
  auto p = Paragraph::from(doc);
  EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
  // parse is called on an rvalue, so the paragraph is moved into it.
  return std::move(*p).parse();
}

std::vector<bool> feeds(const json& out) {
  std::vector<bool> v;
  for (const auto& l : out["lines"]) v.push_back(l["lineFeed"].get<bool>());
  return v;
}

// English lines of 43 characters, 400 px wide: one character is about 9 px, so the distance
// threshold is 6 x 9 = 54 px. Lines are 18 px high and 20 px apart.
const std::string kEn1 = "the quick brown fox jumps over the lazy dog";
const std::string kEn2 = "pack my box with five dozen liquor jugs now";
const std::string kEn3 = "how vexingly quick daft zebras jump at dawn";

TEST(ParagraphReconstruction, EmptyDocumentGivesEmptyResult) {
  EXPECT_EQ(reconstruct(R"({"lines":[],"size":[3,4]})").dump(),
            R"({"lines":[],"size":[3,4],"text_all":""})");
  // A missing size comes back as null and the lines as an empty array.
  EXPECT_EQ(reconstruct(R"({})").dump(), R"({"lines":[],"size":null,"text_all":""})");
}

TEST(ParagraphReconstruction, WritesMembersInOrderAndBoxUnchanged) {
  // Members come out in a fixed order, confidence 1 becomes 1.0, the extra third box element is
  // kept, and a lone line gets a feed, so text_all ends with "\n".
  auto out = reconstruct(
      R"({"lines":[{"boundingBox":[[1.5,2],[30,10],"extra"],"text":"Hello world","confidence":1}],"size":7})");
  EXPECT_EQ(
      out.dump(),
      R"({"lines":[{"boundingBox":[[1.5,2],[30,10],"extra"],"confidence":1.0,"text":"Hello world",)"
      R"("lineFeed":true,"lang":"eng"}],"size":7,"text_all":"Hello world\n"})");
}

TEST(ParagraphReconstruction, JoinsWrappedEnglishLinesWithOneSpace) {
  auto out = reconstruct(engine_doc({{kEn1, 0, 0, 400, 18}, {kEn2, 0, 20, 400, 18}}));
  EXPECT_EQ(feeds(out), (std::vector<bool>{false, false}));
  // Two joined lines end without a feed, so text_all has no trailing newline.
  EXPECT_EQ(out["text_all"], kEn1 + " " + kEn2);
}

TEST(ParagraphReconstruction, JoinsWrappedChineseLinesWithNothing) {
  // Punctuation runs are well above 3 % of the characters, so the geometry decides.
  const std::string a = "这是一个很长的句子，我们需要测试它是否能够正确地连接。";
  const std::string b = "第二行的内容也很长，并且同样包含了一些标点符号在这里。";
  auto out = reconstruct(engine_doc({{a, 0, 0, 540, 28}, {b, 0, 30, 540, 28}}));
  EXPECT_EQ(feeds(out), (std::vector<bool>{false, false}));
  EXPECT_EQ(out["text_all"], a + b);
  EXPECT_EQ(out["lines"][0]["lang"], "cmn");
}

TEST(ParagraphReconstruction, GlobalRulesBreakEveryLine) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    std::string reason;
  };
  // A Han line with no punctuation at all, repeated, so the punctuation share stays below 3 %.
  const std::string han = "这是一个没有任何标点符号的很长很长的中文句子";
  const std::vector<Case> cases = {
      {"all lines short",
       {{"Short title", 0, 0, 110, 18}, {"tiny line", 0, 20, 90, 18}},
       "max_line_words_count"},
      {"Chinese with few punctuation runs",
       {{han, 0, 0, 440, 28}, {han, 0, 30, 440, 28}, {han, 0, 60, 440, 28}},
       "has_few_symbol"},
      {"mostly numbered lines",
       {{"1. first item of the numbered list", 0, 0, 340, 18},
        {"(2) second item of the numbered list", 0, 20, 340, 18},
        {"  3 third item of the numbered list", 0, 40, 340, 18}},
       "start_with_num_all"},
  };
  for (const auto& c : cases) {
    auto p = Paragraph::from(engine_doc(c.boxes));
    ASSERT_TRUE(p.ok());
    p->reconstruct();
    // Each line records the name of the global rule as its reason.
    for (const auto& line : p->lines) EXPECT_EQ(line.reason, c.reason) << c.name;
    auto out = p->output();
    EXPECT_EQ(feeds(out), std::vector<bool>(c.boxes.size(), true)) << c.name;
    std::string text_all = out["text_all"];
    EXPECT_EQ(text_all.back(), '\n') << c.name;
  }
}

TEST(ParagraphReconstruction, RuleNamesRecordWhoBroke) {
  // A first line well under 60 % of the longest line is a title.
  auto p = Paragraph::from(engine_doc(
      {{"A short title line", 0, 0, 170, 18}, {kEn1, 0, 30, 400, 18}, {kEn2, 0, 50, 400, 18}}));
  ASSERT_TRUE(p.ok());
  // An index past the last line is ignored and does not fail.
  p->bbreak_line(99, "out of range is ignored");
  p->reconstruct();
  EXPECT_EQ(p->lines[0].reason, "if_first_line_break");
  auto out = p->output();
  EXPECT_EQ(feeds(out), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(out["text_all"], "A short title line\n" + kEn1 + " " + kEn2);
}

TEST(ParagraphReconstruction, GeometryDecidesParagraphEnds) {
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    std::vector<bool> feeds;
    std::string text_all;
  };
  // Indent: kEn3 starts at 80 px, past the 54 px threshold, so the line above breaks. Short end:
  // the last line ends at 200 px, 200 px short of 400. Gap: the lines are 200 px apart while 20 px
  // is normal.
  const std::vector<Case> cases = {
      {"indented line opens a paragraph: break above it",
       {{kEn1, 0, 0, 400, 18}, {kEn2, 0, 20, 400, 18}, {kEn3, 80, 40, 320, 18}},
       {false, true, false},
       kEn1 + " " + kEn2 + "\n" + kEn3},
      {"last line ending short ends the paragraph",
       {{kEn1, 0, 0, 400, 18}, {kEn2, 0, 20, 400, 18}, {"the end of this text", 0, 40, 200, 18}},
       {false, false, true},
       kEn1 + " " + kEn2 + " the end of this text\n"},
      {"wide vertical gap with the next line reaching further breaks the line above",
       {{kEn1, 0, 0, 380, 18}, {kEn2, 0, 200, 400, 18}},
       {true, false},
       kEn1 + "\n" + kEn2},
      {"bullet line in the middle breaks itself",
       {{kEn1, 0, 0, 400, 18}, {"· " + kEn2, 0, 20, 400, 18}, {kEn3, 0, 40, 400, 18}},
       {false, true, false},
       kEn1 + " · " + kEn2 + "\n" + kEn3},
  };
  for (const auto& c : cases) {
    auto out = reconstruct(engine_doc(c.boxes));
    EXPECT_EQ(feeds(out), c.feeds) << c.name;
    EXPECT_EQ(out["text_all"], c.text_all) << c.name;
  }
}

TEST(ParagraphReconstruction, NormalisesChinesePunctuationAndQuotes) {
  auto out = reconstruct(engine_doc({{R"(他说,"你好"!还有(括号)和~波浪-线…)", 0, 0, 300, 20}}));
  // On a Chinese line the ASCII comma, quotes, '!', parentheses, '~', '-' and the ellipsis become
  // full-width forms, and the quotes alternate between opening and closing.
  EXPECT_EQ(out["lines"][0]["text"], "他说，“你好”！还有（括号）和～波浪—线……");
  // Latin lines keep their punctuation.
  out = reconstruct(engine_doc({{R"(He said, "hello"! (twice))", 0, 0, 300, 20}}));
  EXPECT_EQ(out["lines"][0]["text"], R"(He said, "hello"! (twice))");
}

TEST(ParagraphReconstruction, NoSpaceBeforeLinesWithoutDetectedLanguage) {
  auto out =
      reconstruct(engine_doc({{kEn1, 0, 0, 400, 18}, {"1234567890123 456", 0, 20, 400, 18}}));
  // The second line has no detected language, so it is joined with no space in front.
  EXPECT_EQ(feeds(out), (std::vector<bool>{false, false}));
  EXPECT_EQ(out["lines"][1]["lang"], nullptr);
  EXPECT_EQ(out["text_all"], kEn1 + "1234567890123 456");
}

TEST(ParagraphFrom, ReadsTextAndSizeLeniently) {
  auto p = Paragraph::from(R"({"lines":[{"text":42,"confidence":1,"boundingBox":[[0,0],[1,1]]},)"
                           R"({"text":2.5,"confidence":1,"boundingBox":[[0,0],[1,1]]},)"
                           R"({"text":null,"confidence":1,"boundingBox":[[0,0],[1,1]]},)"
                           R"({"confidence":0.5,"boundingBox":[[10.5,20],[30,40]]}]})");
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p->lines.size(), 4u);
  // Numbers turn into their plain text, while null or missing text becomes empty.
  EXPECT_EQ(p->lines[0].text, "42");
  EXPECT_EQ(p->lines[1].text, "2.5");
  EXPECT_EQ(p->lines[2].text, "");
  EXPECT_EQ(p->lines[3].text, "");
  EXPECT_TRUE(p->size.is_null());
  const auto& c = p->lines[3].corners;
  // Corners are inclusive: right is 10.5 + 30 - 1 = 39.5, and bottom is 20 + 40 - 1 = 59.
  EXPECT_EQ(c[0], (Point{10.5, 20}));
  EXPECT_EQ(c[1], (Point{39.5, 20}));
  EXPECT_EQ(c[2], (Point{39.5, 59}));
  EXPECT_EQ(c[3], (Point{10.5, 59}));

  // A "lines" member that is not an array gives no lines instead of an error.
  auto no_array = Paragraph::from(R"({"lines":"none","size":1})");
  ASSERT_TRUE(no_array.ok());
  EXPECT_TRUE(no_array->lines.empty());
}

TEST(ParagraphFrom, RejectsMalformedDocuments) {
  // The documents are not JSON, lack confidence, give confidence as a string, have one point, have
  // a one-number point, have a string coordinate, or have a line that is not an object.
  const char* bad[] = {
      "not json",
      R"({"lines":[{"text":"a","boundingBox":[[0,0],[1,1]]}]})",
      R"({"lines":[{"text":"a","confidence":"0.9","boundingBox":[[0,0],[1,1]]}]})",
      R"({"lines":[{"text":"a","confidence":1,"boundingBox":[[0,0]]}]})",
      R"({"lines":[{"text":"a","confidence":1,"boundingBox":[[0,0],[1]]}]})",
      R"({"lines":[{"text":"a","confidence":1,"boundingBox":[[0,"0"],[1,1]]}]})",
      R"({"lines":[7]})",
  };
  for (const char* doc : bad) {
    auto p = Paragraph::from(doc);
    ASSERT_FALSE(p.ok()) << doc;
    EXPECT_NE(p.error().find("invalid engine output"), std::string::npos) << p.error();
  }
}

TEST(FormatJson, KeepsEngineLinesAndBreaksAfterEach) {
  // Line objects pass through unchanged, and the number 3 joins as "3".
  auto out = format_json(R"({"lines":[{"text":"a","x":1},{"text":"b"},{"text":3}],"size":[1,2]})");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(
      out->dump(),
      R"({"lines":[{"text":"a","x":1},{"text":"b"},{"text":3}],"size":[1,2],"text_all":"a\nb\n3\n"})");
  out = format_json(R"({"size":5})");
  ASSERT_TRUE(out.ok());
  // Missing lines come back as null, with an empty text_all.
  EXPECT_EQ(out->dump(), R"({"lines":null,"size":5,"text_all":""})");
  EXPECT_FALSE(format_json("{").ok());
}

TEST(PlainNumberText, ShortestFormWithoutExponent) {
  // 42.0 drops its fraction, and 1e20 and 1.5e-7 are written out in full without an exponent.
  const std::pair<const char*, const char*> cases[] = {
      {"42", "42"},
      {"-7", "-7"},
      {"2.5", "2.5"},
      {"42.0", "42"},
      {"1e20", "100000000000000000000"},
      {"0.0001", "0.0001"},
      {"1.5e-7", "0.00000015"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(plain_number_text(json::parse(in)), want) << in;
}

}  // namespace
}  // namespace vextral
