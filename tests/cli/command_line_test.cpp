// The command line: every mode, the options that belong to it, and the mistakes that end in
// exit status 2.
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vextral {
namespace {

// Puts a program name in argv[0] so the given words land at argv[1] onward, as a real process sees
// them; parse({"-h"}) passes argc 2 and {"vextral-desktop", "-h"}.
Result<CommandLine> parse(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"vextral-desktop"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The vector holds pointers to string literals, which live for the whole program, so argv.data()
  // stays valid throughout the call.
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// With no arguments the mode is desktop; --hidden and --capture are flags on the result rather
// than modes, so only their booleans are checked.
TEST(CommandLine, Modes) {
  EXPECT_EQ(parse({})->mode, RunMode::desktop);
  EXPECT_TRUE(parse({"--hidden"})->hidden);
  EXPECT_TRUE(parse({"--capture"})->capture);
  EXPECT_EQ(parse({"--help"})->mode, RunMode::help);
  EXPECT_EQ(parse({"-h"})->mode, RunMode::help);
  EXPECT_EQ(parse({"--version"})->mode, RunMode::version);
  // Help wins wherever it stands, even after a mistake of another mode's options.
  EXPECT_EQ(parse({"--ocr", "--help"})->mode, RunMode::help);
  // --port takes the following word, "9000", as its value without needing the = form.
  EXPECT_EQ(parse({"--serve", "--port", "9000"})->mode, RunMode::serve);
}

TEST(CommandLine, OcrPicturesAndOptions) {
  // Options and pictures may interleave: pictures are kept in command-line order while option
  // values are skipped, so "text" after --format is not a picture but a bare "-" is.
  auto line =
      parse({"--ocr", "a.png", "--lang=en-US", "b.png", "--format", "text", "--quick", "-"});
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(line->mode, RunMode::ocr);
  EXPECT_EQ(line->pictures, (std::vector<std::string>{"a.png", "b.png", "-"}));
  EXPECT_EQ(line->lang, "en-US");
  EXPECT_EQ(line->format, OcrFormat::text);
  EXPECT_TRUE(line->quick);

  // --ocr=NAME supplies the first picture inline, and json is the format when --format is absent.
  EXPECT_EQ(parse({"--ocr=shot.png"})->pictures, std::vector<std::string>{"shot.png"});
  EXPECT_EQ(parse({"--ocr", "x.png"})->format, OcrFormat::json);
  // After "--" a name that starts with a dash is a picture.
  EXPECT_EQ(parse({"--ocr", "--", "--odd.png", "-"})->pictures,
            (std::vector<std::string>{"--odd.png", "-"}));

  // --table consumes the next word as its target, so out.xlsx is not a picture and table.png is
  // the only one.
  auto table = parse({"--ocr", "--table", "out.xlsx", "--lang", "en-US", "table.png"});
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->table, "out.xlsx");
  EXPECT_EQ(table->pictures, std::vector<std::string>{"table.png"});
  EXPECT_EQ(parse({"--ocr", "-", "--table=-"})->table, "-");
  // table is left unset, not set to an empty string, when the option is absent; an explicitly
  // empty name is a separate error below.
  EXPECT_FALSE(parse({"--ocr", "a.png"})->table);
}

TEST(CommandLine, MistakesSayWhatIsWrong) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* message;
  };
  // Each case must fail, and its message must contain the given text rather than equal it, so
  // messages may carry more context. The cases cover unknown words, missing or extra values,
  // standard input named twice, options given to the wrong mode, and --table combined with several
  // pictures, --format json or --quick.
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"picture.png"}, "unexpected argument 'picture.png'"},
      {{"--ocr"}, "'--ocr' needs at least one picture"},
      {{"--ocr", "-", "-"}, "standard input (-) can be read only once"},
      {{"--ocr", "a.png", "--lang"}, "option '--lang' needs a value"},
      {{"--ocr", "a.png", "--format", "xml"}, "unknown format 'xml'"},
      {{"--hidden=yes"}, "option '--hidden' takes no value"},
      {{"--serve", "--ocr", "a.png"}, "cannot be combined"},
      {{"--ocr", "a.png", "--hidden"}, "'--hidden' belongs to the desktop application"},
      {{"--serve", "--lang", "en-US"}, "'--lang' needs '--ocr'"},
      {{"--ocr", "a.png", "--port", "1"}, "'--port' needs '--serve'"},
      {{"--quick"}, "'--quick' needs '--ocr'"},
      {{"--table", "-"}, "'--table' needs '--ocr'"},
      {{"--ocr", "a.png", "--table"}, "option '--table' needs a value"},
      {{"--ocr", "a.png", "--table", ""}, "'--table' needs a file name"},
      {{"--ocr", "a.png", "b.png", "--table", "-"}, "'--table' reads one picture"},
      {{"--ocr", "a.png", "--table", "-", "--format", "json"}, "cannot be combined"},
      {{"--ocr", "a.png", "--table", "-", "--quick"}, "cannot be combined"},
      {{"--serve", "--table", "-"}, "'--table' needs '--ocr'"},
  };
  for (const auto& c : cases) {
    auto line = parse(c.args);
    // ASSERT stops at the first case that parses, before error() is read on a success.
    ASSERT_FALSE(line) << c.message;
    EXPECT_NE(line.error().find(c.message), std::string::npos) << line.error();
  }
}

}  // namespace
}  // namespace vextral
