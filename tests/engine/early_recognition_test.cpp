// A screenshot recognised before the quick page asks: joined by the page's call for the same
// picture and languages, left alone by any other call, dropped when nobody claims it.
#include "utils/engine/early_recognition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "cmds/command_handler.h"
#include "temp_dir.h"
#include "utils/engine/engine_runner.h"
#include "utils/worker_pool.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;

const std::string kShot = "data:image/png;base64,AAAA";
const std::string kLang = "zh-Hans,zh-Hant,en-US";

// A runner that counts its runs and, while `held`, waits before it answers.
struct CountingRunner {
  std::atomic<int> runs{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool held = false;
  EarlyRecognition::Runner runner() {
    return [this](const std::string& lang, const std::string& url) -> Result<std::string> {
      ++runs;
      if (held) released.wait();
      return "doc of " + url + " in " + lang + "\n";
    };
  }
};

TEST(EarlyRecognition, TheSamePictureAndLanguagesJoinTheJobOnceEvenWhileItRuns) {
  CountingRunner engine;
  engine.held = true;
  EarlyRecognition early(engine.runner());
  early.start(kLang, kShot);
  // The page's call comes while the engine still reads: it waits for that answer.
  auto call = std::async(std::launch::async, [&] { return early.claim(kLang, kShot); });
  EXPECT_EQ(call.wait_for(100ms), std::future_status::timeout);
  engine.release.set_value();
  auto claimed = call.get();
  ASSERT_TRUE(claimed.has_value());
  ASSERT_TRUE(*claimed);
  EXPECT_EQ(**claimed, "doc of " + kShot + " in " + kLang + "\n");
  EXPECT_EQ(engine.runs, 1);
  // Used once: a second call (the page's redo) runs the engine itself.
  EXPECT_FALSE(early.claim(kLang, kShot).has_value());
  EXPECT_FALSE(early.pending());
}

TEST(EarlyRecognition, AnyOtherCallFindsNothingAndANewPictureReplacesTheJob) {
  CountingRunner engine;
  EarlyRecognition early(engine.runner());
  early.start(kLang, kShot);
  EXPECT_FALSE(early.claim("en-US", kShot).has_value());                        // other languages
  EXPECT_FALSE(early.claim(kLang, kShot + "A").has_value());                    // another picture
  EXPECT_FALSE(early.claim(kLang, "data:image/jpeg;base64,AAAA").has_value());  // the page's JPEG
  EXPECT_TRUE(early.pending());  // still there for its own call

  const std::string next = "data:image/png;base64,BBBB";
  early.start(kLang, next);
  EXPECT_FALSE(early.claim(kLang, kShot).has_value());
  auto claimed = early.claim(kLang, next);
  ASSERT_TRUE(claimed.has_value() && *claimed);
  EXPECT_EQ(**claimed, "doc of " + next + " in " + kLang + "\n");
}

TEST(EarlyRecognition, AnUnclaimedJobIsDroppedAShortWhileAfterItsAnswer) {
  CountingRunner engine;
  EarlyRecognition early(engine.runner(), 50ms);
  early.start(kLang, kShot);
  for (int i = 0; i < 200 && early.pending(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(early.pending());
  EXPECT_FALSE(early.claim(kLang, kShot).has_value());
  EXPECT_EQ(engine.runs, 1);
}

// Through the `local_ocr` command with a stand-in engine: the page's call gets the early job's
// answer, or the engine's error exactly as a call of its own would have reported it.
class EarlyLocalOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.pool = &pool_;
    app_.engine_pool = &pool_;
  }
  void TearDown() override { set_ocr_engine_path(""); }
  // The stand-in engine: counts its runs in `runs`, then runs `body`.
  void engine(const std::string& body) {
    auto counted = "echo run >> '" + (dir_ / "runs").string() + "'\n" + body;
    set_ocr_engine_path(temp_.write_script("ocr", counted).string());
  }
  int runs() {
    std::ifstream in(dir_ / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  Result<json> local_ocr(const std::string& lang, const std::string& url) {
    std::promise<Result<json>> done;
    handle_command(app_, "local_ocr", {{"lang", lang}, {"dataurl", url}},
                   [&](Result<json> r) { done.set_value(std::move(r)); });
    return done.get_future().get();
  }

  vextral::testing::TempDir temp_;
  const fs::path& dir_ = temp_.path();
  WorkerPool pool_{2};
  AppContext app_;
};

TEST_F(EarlyLocalOcr, ThePagesCallGetsTheEarlyAnswerOrTheSameError) {
  EarlyRecognition early(
      [](const std::string& lang, const std::string& url) { return run_local_ocr(lang, url); });
  app_.early_recognition = &early;
  struct Case {
    const char* name;
    const char* body;
  };
  for (const Case& c : {Case{"answer", "echo '{\"lines\":[]}'"},
                        Case{"failure", "echo 'cannot read the picture'; exit 3"}}) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "runs");
    engine(c.body);
    app_.early_recognition = nullptr;
    Result<json> today = local_ocr(kLang, kShot);  // as it ran before: the page's call alone
    ASSERT_EQ(runs(), 1);
    app_.early_recognition = &early;
    early.start(kLang, kShot);
    Result<json> joined = local_ocr(kLang, kShot);
    EXPECT_EQ(runs(), 2);  // the early job's run only
    ASSERT_EQ(bool(joined), bool(today));
    if (today) {
      EXPECT_EQ(*joined, *today);
    } else {
      EXPECT_EQ(joined.error(), today.error());
    }
  }
}

TEST(EarlyRecognitionLanguages, OnlyWhatThePageWouldSendToTheLocalEngineAsItIs) {
  struct Case {
    const char* name;
    json offline, lang;
    std::string url;
    std::optional<std::string> expected;
  };
  const std::string png = "data:image/png;base64,AAAA";
  for (const Case& c : {
           Case{"offline PNG", true, "en-US", png, "en-US"},
           Case{"no languages stored", true, nullptr, png, kLang},
           Case{"online", false, "en-US", png, std::nullopt},
           Case{"switch not a boolean", "true", "en-US", png, std::nullopt},
           Case{"a JPEG is compressed first", true, "en-US", "data:image/jpeg;base64,AAAA",
                std::nullopt},
           Case{"languages not text", true, 5, png, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    std::map<std::string, json> store = {{"should_offline", c.offline}, {"ocr_text_lang", c.lang}};
    auto setting = [&](const std::string& key) { return store[key]; };
    EXPECT_EQ(early_recognition_languages(setting, c.url), c.expected);
  }
}

}  // namespace
}  // namespace vextral
