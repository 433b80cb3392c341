// Warm engines driven with stand-in serving engines (shell scripts speaking the request and answer
// framing), and run_local_ocr's return to a one-shot engine when a warm one dies.
#include "utils/engine/warm_engines.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads one request header (size is its last member), takes exactly its picture, and answers
// with its own pid and the header it got; `first` runs before the loop, `each` before answering.
std::string serving_engine(const std::string& first = "", const std::string& each = "") {
  // `first` goes before the loop and `each` runs after the picture bytes are read. The shell takes
  // the size by cutting everything up to `"size":` and from the first `}`, so size must be the
  // header's last member. The answer is a one-line JSON header whose size counts the body, then
  // the body "<pid> <header>" with no newline.
  return first + R"(
while IFS= read -r header; do
  size=${header##*\"size\":}; size=${size%%\}*}
  head -c "$size" > /dev/null
  )" + each +
         R"(
  body="$$ $header"
  printf '{"size":%d,"status":0}\n%s' "${#body}" "$body"
done
)";
}

// Signal 0 sends nothing. kill fails with ESRCH only once no such process exists, and an unreaped
// zombie still exists, so a true result also shows the process was reaped.
bool process_gone(pid_t pid) {
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

class WarmEnginesTest : public ::testing::Test {
 protected:
  // Clears the engine path and the warm switch that the dead-engine test sets, so later tests in
  // this process do not inherit them.
  void TearDown() override {
    set_ocr_engine_path("");
    ::unsetenv("VEXTRAL_OCR_WARM");
  }
  std::string script(const std::string& name, const std::string& body) {
    return temp_.write_script(name, body).string();
  }
  vextral::testing::TempDir temp_;
  // Declared after temp_, so it is bound to an already constructed TempDir; moving it above temp_
  // would bind it to an unmade member.
  const fs::path& dir_ = temp_.path();
};

// std::stol reads the leading digits of the answer body and stops at the space, which gives the
// serving script's $$.
pid_t pid_of(const EngineRun& run) {
  return static_cast<pid_t>(std::stol(run.output));
}

TEST_F(WarmEnginesTest, OneEngineTakesPicturesOneAfterAnotherWithEachRequestsOwnLanguages) {
  auto path = script("ocr", serving_engine());
  // The second argument is the idle time after which an engine ends (300ms in the idle test). The
  // warm-up test shows that the first argument bounds how many engines run.
  WarmEngines engines(2, 60s);
  // The expected size 300022 is the 22 characters of "data:image/png;base64," plus 300000 'A's;
  // "data:," below gives 6.
  const std::string picture = "data:image/png;base64," + std::string(300000, 'A');
  auto first = engines.recognize(path, "zh-Hans,en-US", {{"table", true}}, picture, 10s);
  auto second = engines.recognize(path, "fr-FR", nullptr, "data:,", 10s);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first->exit_code, 0);
  EXPECT_EQ(pid_of(*first), pid_of(*second)) << "the second picture started another engine";
  // The echoed header shows what the engine was told: this request's languages, its options, and
  // the picture size; a null options value arrives as {}.
  EXPECT_NE(first->output.find(R"("languages":"zh-Hans,en-US","options":{"table":true},)"
                               R"("size":300022})"),
            std::string::npos)
      << first->output;
  EXPECT_NE(second->output.find(R"("languages":"fr-FR","options":{},"size":6})"), std::string::npos)
      << second->output;
  EXPECT_EQ(engines.count(), 1u);
}

TEST_F(WarmEnginesTest, IdleEnginesEndAndTheirMemoryComesBack) {
  auto path = script("ocr", serving_engine());
  WarmEngines engines(2, 300ms);
  auto run = engines.recognize(path, "en-US", nullptr, "data:,", 10s);
  ASSERT_TRUE(run.ok()) << run.error();
  pid_t pid = pid_of(*run);
  EXPECT_EQ(engines.count(), 1u);
  // Polls for up to 300 × 10ms, about 3 s, first for the 300ms idle time to drop the engine, then
  // for its process to vanish.
  for (int i = 0; i < 300 && engines.count() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(engines.count(), 0u);
  for (int i = 0; i < 300 && !process_gone(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(pid)) << "the idle engine was not ended and reaped";
  // The next picture starts a new one.
  auto again = engines.recognize(path, "en-US", nullptr, "data:,", 10s);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_NE(pid_of(*again), pid);
}

TEST_F(WarmEnginesTest, StuckEngineIsKilledAndReplaced) {
  // The first engine hangs on its picture; engines after it answer.
  auto marker = (dir_ / "hung").string();
  // Only the first engine to get a picture finds no marker: it creates it, writes its pid and
  // sleeps 30 s. Later engines see the marker and answer at once. The 500ms limit below must end
  // the sleeper well before that.
  auto path = script("ocr", serving_engine("", "if [ ! -e " + marker + " ]; then touch " + marker +
                                                   "; echo $$ > " + marker + ".pid; sleep 30; fi"));
  WarmEngines engines(2, 60s);
  auto start = std::chrono::steady_clock::now();
  auto stuck = engines.recognize(path, "en-US", nullptr, "data:,", 500ms);
  ASSERT_TRUE(stuck.ok()) << stuck.error();
  // A timeout comes back as an ok result with timed_out set, not as an error.
  EXPECT_TRUE(stuck->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  pid_t hung = 0;
  std::ifstream(marker + ".pid") >> hung;
  ASSERT_GT(hung, 0);
  EXPECT_TRUE(process_gone(hung)) << "the stuck engine is alive or left as a zombie";
  EXPECT_EQ(engines.count(), 0u);
  auto next = engines.recognize(path, "en-US", nullptr, "data:,", 10s);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->exit_code, 0);
}

TEST_F(WarmEnginesTest, EnginesThatDieOrAnswerNonsenseAreLost) {
  // Each body fails at a different stage of the exchange. All three must give kWarmEngineLost and
  // leave no engine behind.
  const char* bodies[] = {
      "read -r header; exit 3",                         // dies on the picture
      "read -r header; head -c 6 >/dev/null; echo hi",  // not an answer
      "exit 0",                                         // gone before the picture
  };
  for (const char* body : bodies) {
    auto path = script("ocr", body);
    WarmEngines engines(2, 60s);
    auto run = engines.recognize(path, "en-US", nullptr, "data:,", 10s);
    ASSERT_FALSE(run.ok()) << body;
    EXPECT_EQ(run.error(), kWarmEngineLost) << body;
    EXPECT_EQ(engines.count(), 0u) << body;
  }
}

TEST_F(WarmEnginesTest, WarmingUpStartsOneEngineAndNeverMoreThanTheBound) {
  auto path = script("ocr", serving_engine());
  WarmEngines engines(1, 60s);
  // With a bound of 1, the second warm_up starts nothing more.
  engines.warm_up(path, "en-US");
  engines.warm_up(path, "en-US");
  EXPECT_EQ(engines.count(), 1u);
  auto first = engines.recognize(path, "en-US", nullptr, "data:,", 10s);
  auto second = engines.recognize(path, "en-US", nullptr, "data:,", 10s);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(pid_of(*first), pid_of(*second)) << "the warmed engine was not the one used";
  EXPECT_EQ(engines.count(), 1u);
}

TEST_F(WarmEnginesTest, PictureOfADeadWarmEngineIsReadByAOneShotEngine) {
  // Serving, the stand-in dies; run once, it prints a document.
  auto path = script("ocr", R"(if [ "$1" = --serve ]; then exit 1; fi; echo "$@" | cut -c1-40)");
  set_ocr_engine_path(path);
  ::setenv("VEXTRAL_OCR_WARM", "1", 1);
  EngineJob job;
  job.options = {{"table", true}, {"skip", false}};
  auto result = run_local_ocr("en-US", "data:,", job);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "--table -l en-US -d data:,\n");
}

TEST(EngineOptionsTest, OptionsBecomeArgumentsOrAreRefused) {
  struct Case {
    nlohmann::json options;
    std::vector<std::string> args;  // empty with `refused`
    bool refused = false;
  };
  // true gives a bare flag, while false and null give nothing. Numbers and strings give a flag and
  // then its value, in the JSON object's key order (mode before psm). A name with a dash or a
  // capital letter, an array value, or options that are not an object refuse the whole set.
  const Case cases[] = {
      {nullptr, {}},
      {{{"table", true}, {"off", false}, {"none", nullptr}}, {"--table"}},
      {{{"psm", 6}, {"mode", "fast"}}, {"--mode", "fast", "--psm", "6"}},
      {{{"l", "fr"}}, {"--l", "fr"}},  // never the engine's own "-l"
      {{{"-d", "x"}}, {}, true},
      {{{"Table", true}}, {}, true},
      {{{"list", {1, 2}}}, {}, true},
      {nlohmann::json::array(), {}, true},
  };
  for (const auto& c : cases) {
    auto args = engine_option_arguments(c.options);
    EXPECT_EQ(args.ok(), !c.refused) << c.options.dump();
    if (args.ok()) {
      EXPECT_EQ(*args, c.args) << c.options.dump();
    }
  }
}

}  // namespace
}  // namespace vextral
