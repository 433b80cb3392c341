// --ocr with a stand-in engine: results in the order of the pictures, failures named on standard
// error while the others are still printed, standard input, size limits, and the text format.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "main/headless.h"
#include "temp_dir.h"
#include "utils/files/base64.h"

namespace vextral {
namespace {

using testing::TempDir;

// An engine that "reads" the picture's bytes as its one line of text; the bytes "fail" make it
// fail like an engine that cannot decode the picture.
Result<std::string> text_engine(const std::string& lang, const std::string& dataurl,
                                const EngineJob&) {
  // Decodes everything after the first comma of the data URL; if there were no comma, find returns
  // npos and npos + 1 wraps to 0, so the whole string would be decoded.
  std::string bytes = dataurl.substr(dataurl.find(',') + 1);
  auto decoded = base64_decode(bytes);
  // Undecodable base64 becomes "?" rather than an error, so only the exact bytes "fail" make the
  // engine fail.
  std::string text = decoded ? std::string(decoded->begin(), decoded->end()) : "?";
  if (text == "fail") return make_error("Unsupported image format");
  // Echoes "bytes/lang" as the only line, so tests can see which picture and which language list
  // reached the engine, e.g. "alpha/en-US".
  return R"({"lines":[{"text":")" + text + "/" + lang +
         R"(","confidence":1,"boundingBox":[[0,0],[100,10]]}],"size":[100,10]})";
}

// Builds the CommandLine that --ocr parsing would produce without going through the parser, so
// each test sets only the fields it needs.
CommandLine ocr_line(std::vector<std::string> pictures, OcrFormat format = OcrFormat::json) {
  CommandLine line;
  line.mode = RunMode::ocr;
  line.pictures = std::move(pictures);
  line.format = format;
  return line;
}

struct Run {
  int status;
  std::string out, err;
};

// Feeds input as standard input and captures both output streams; a null composer models a build
// that cannot compose text.
Run run(const CommandLine& line, const std::string& input = "",
        const TextComposer& composer = nullptr, const EngineFn& engine = text_engine) {
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = run_ocr(line, engine, composer, in, out, err);
  return {status, out.str(), err.str()};
}

TEST(OcrMode, JsonLinesInOrderWithNullForFailures) {
  TempDir dir;
  auto a = dir.write("a.png", "alpha");
  auto bad = dir.write("bad.png", "fail");
  auto line = ocr_line({a.string(), (dir.path() / "missing.png").string(), "-", bad.string()});
  line.lang = "en-US";
  auto r = run(line, "from stdin");
  // One failed picture is enough for status 1, even though the other results are still printed.
  EXPECT_EQ(r.status, 1);
  std::istringstream lines(r.out);
  std::string first, second, third, fourth, extra;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  std::getline(lines, fourth);
  // Four pictures give exactly four lines, one per picture in command-line order whatever its
  // outcome, so a fifth read must fail.
  EXPECT_FALSE(std::getline(lines, extra));
  EXPECT_NE(first.find(R"("text_all":"alpha/en-US\n")"), std::string::npos) << first;
  // A missing file and an engine failure both print the JSON literal null in their place, keeping
  // line n matched to picture n.
  EXPECT_EQ(second, "null");
  EXPECT_NE(third.find("from stdin/en-US"), std::string::npos) << third;
  EXPECT_EQ(fourth, "null");
  EXPECT_NE(r.err.find("missing.png: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.png: Unsupported image format"), std::string::npos) << r.err;
  // Recognised text goes only to standard output and never into the error stream.
  EXPECT_EQ(r.err.find("alpha"), std::string::npos);
}

TEST(OcrMode, AllRecognisedExitsZeroWithTheDefaultLanguages) {
  TempDir dir;
  auto r = run(ocr_line({dir.write("a.png", "one").string()}));
  EXPECT_EQ(r.status, 0);
  // Without --lang the engine receives zh-Hans,zh-Hant,en-US, as the echoed suffix shows.
  EXPECT_NE(r.out.find("one/zh-Hans,zh-Hant,en-US"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(OcrMode, EmptyAndOversizedPicturesAreRefusedBeforeTheEngine) {
  TempDir dir;
  auto empty = dir.write("empty.png", "");
  auto huge = dir.write("huge.png", "");
  // One byte over kMaxPictureBytes must already be refused, so the limit itself is the largest
  // size accepted.
  std::filesystem::resize_file(huge, kMaxPictureBytes + 1);  // sparse: no memory, no disk
  // Empty standard input is refused like an empty file and is named "standard input" in the
  // message.
  auto r = run(ocr_line({empty.string(), huge.string(), "-"}), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "null\nnull\nnull\n");
  EXPECT_NE(r.err.find("empty.png: empty file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("huge.png: larger than 64 MiB"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("standard input: empty file"), std::string::npos) << r.err;
}

TEST(OcrMode, TextFormatComposesEachResultUnderAHeaderWhenSeveral) {
  TempDir dir;
  auto a = dir.write("a.png", "first");
  auto bad = dir.write("bad.png", "fail");
  auto b = dir.write("b.png", "second");
  std::atomic<int> composed{0};
  bool composed_with = false;
  // Counts its calls, records the flag it was given, and returns the text after "text":" up to the
  // first slash, i.e. the picture's bytes without the language.
  TextComposer composer = [&](const std::string& output, bool compose) -> Result<std::string> {
    ++composed;
    composed_with = compose;
    // + 8 skips the eight characters of "text":" to reach the start of the value.
    auto start = output.find(R"("text":")") + 8;
    return output.substr(start, output.find('/', start) - start);
  };
  auto line = ocr_line({bad.string(), a.string(), b.string()}, OcrFormat::text);
  auto r = run(line, "", composer);
  EXPECT_EQ(r.status, 1);
  // With several pictures each success is printed under a ==> name <== header and blocks are
  // separated by a blank line; the failed first picture gets no block, so the output starts with
  // a.
  EXPECT_EQ(r.out, "==> " + a.string() + " <==\nfirst\n\n==> " + b.string() + " <==\nsecond\n");
  EXPECT_NE(r.err.find("bad.png: Unsupported image format"), std::string::npos);
  // The composer runs only for the two successes; the flag it gets is true without --quick and
  // false with it.
  EXPECT_EQ(composed, 2);
  EXPECT_TRUE(composed_with);

  // One picture: the text alone; --quick asks the composer for one line per line.
  line = ocr_line({a.string()}, OcrFormat::text);
  line.quick = true;
  r = run(line, "", composer);
  EXPECT_EQ(r.status, 0);
  // A single picture is printed without a header.
  EXPECT_EQ(r.out, "first\n");
  EXPECT_FALSE(composed_with);
}

TEST(OcrMode, TextFormatFailsClearlyWithoutAComposerOrWhenItFails) {
  TempDir dir;
  auto a = dir.write("a.png", "x");
  auto r = run(ocr_line({a.string()}, OcrFormat::text));
  // A missing composer exits with 2, the status of command-line mistakes, not 1 as for a picture
  // that failed.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--format text needs the desktop build"), std::string::npos);

  TextComposer broken = [](const std::string&, bool) -> Result<std::string> {
    return make_error("lines missing");
  };
  r = run(ocr_line({a.string()}, OcrFormat::text), "", broken);
  // A composer error counts as that picture's failure: status 1, nothing printed, and the message
  // prefixed with the file name.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("a.png: lines missing"), std::string::npos);
}

// An engine that answers a 2 x 2 table whose header spans both columns, only when asked for
// the table; the picture's bytes "fail" fail like text recognition does.
Result<std::string> table_engine(const std::string& lang, const std::string& dataurl,
                                 const EngineJob& job) {
  // Failing when job.table is false proves that the table option travels from CommandLine into
  // EngineJob.
  if (!job.table) return make_error("the table option did not reach the engine");
  auto decoded = base64_decode(dataurl.substr(dataurl.find(',') + 1));
  if (decoded && std::string(decoded->begin(), decoded->end()) == "fail")
    return make_error("Unsupported image format");
  // The header cell spans both columns and contains a comma, which exercises CSV quoting and the
  // empty cell left under a span.
  return R"({"lines":[],"size":{},"table":{"rows":2,"columns":2,"cells":[)"
         R"({"row":0,"column":0,"rowSpan":1,"columnSpan":2,"text":"Price, )" +
         lang +
         R"("},)"
         R"({"row":1,"column":0,"rowSpan":1,"columnSpan":1,"text":"tea"},)"
         R"({"row":1,"column":1,"rowSpan":1,"columnSpan":1,"text":"3"}]}})";
}

// Runs a single picture with the table target set and no composer, since table output needs none.
Run run_table(const std::string& picture, const std::string& target,
              const std::string& input = "") {
  auto line = ocr_line({picture});
  line.table = target;
  return run(line, input, nullptr, table_engine);
}

TEST(OcrMode, TableAsCsvOnStandardOutputOrAsAWorkbookFile) {
  TempDir dir;
  auto r = run_table("-", "-", "picture bytes");
  EXPECT_EQ(r.status, 0) << r.err;
  // The spanned header fills column 0 and leaves column 1 empty, hence the trailing comma, and its
  // own comma forces quotes around it.
  EXPECT_EQ(r.out, "\"Price, zh-Hans,zh-Hant,en-US\",\ntea,3\n");
  EXPECT_EQ(r.err, "");

  auto target = dir.path() / "out.xlsx";
  r = run_table(dir.write("t.png", "picture").string(), target.string());
  EXPECT_EQ(r.status, 0) << r.err;
  // With a file target nothing is written to standard output.
  EXPECT_EQ(r.out, "");
  std::ifstream file(target, std::ios::binary);
  std::string head(4, '\0');
  file.read(head.data(), 4);
  EXPECT_EQ(head, "PK\x03\x04") << "an .xlsx workbook";
}

TEST(OcrMode, TableFailuresExitOneAndWriteNothing) {
  TempDir dir;
  auto target = dir.path() / "out.xlsx";
  auto r = run_table(dir.write("bad.png", "fail").string(), target.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.png: Unsupported image format"), std::string::npos) << r.err;
  // A failed recognition leaves no workbook file behind at all.
  EXPECT_FALSE(std::filesystem::exists(target));

  // A target inside folders that do not exist makes the write fail with status 1.
  r = run_table(dir.write("ok.png", "picture").string(),
                (dir.path() / "no/such/out.xlsx").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write "), std::string::npos) << r.err;

  r = run_table("-", "-", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("standard input: empty file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vextral
