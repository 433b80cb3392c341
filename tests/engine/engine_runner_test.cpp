// The host's runner of the recognition engine, driven with stand-in engine scripts.
#include "utils/engine/engine_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "temp_dir.h"

namespace vextral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class EngineRunnerTest : public ::testing::Test {
 protected:
  void TearDown() override { set_ocr_engine_path(""); }

  // Writes an executable shell script and makes it the engine.
  std::string engine(const std::string& body) {
    auto path = temp_.write_script("ocr", body).string();
    set_ocr_engine_path(path);
    return path;
  }

  vextral::testing::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

bool process_gone(pid_t pid) {
  return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// A process of which only the exit record is left: dead, waiting for its parent to collect it.
bool process_dead(pid_t pid) {
  if (process_gone(pid)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  stat >> pid_field >> name >> state;
  return state == "Z" || state == "X";
}

TEST_F(EngineRunnerTest, SuccessKeepsOutputAsLinesEachEndingInNewline) {
  struct Case {
    const char* printed;
    const char* expected;
  } cases[] = {
      {"{\\n  \"lines\": [],\n  \"size\": 1\n}\n", "{\n  \"lines\": [],\n  \"size\": 1\n}\n"},
      {"{\"lines\":[]}", "{\"lines\":[]}\n"},  // no final line break: one is added
      {"a\\r\\nb\\r\\n", "a\nb\n"},            // CRLF lines
      {"  x  \\n\\n", "  x  \n\n"},            // nothing trimmed, empty lines kept
      {"", ""},
  };
  for (const auto& c : cases) {
    engine(std::string("printf '") + c.printed + "'; exit 0");
    auto result = run_local_ocr("en-US", "data:image/png;base64,AA==");
    ASSERT_TRUE(result.ok()) << c.printed << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.printed;
  }
  engine(
      "printf "
      "'{\\n\"lines\":[{\"text\":\"a\",\"confidence\":0.5,\n\"boundingBox\":[[1,2],[3,4]]}],"
      "\n\"size\":{}}'");
  auto result = run_local_ocr("en-US", "data:,");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(nlohmann::json::parse(*result)["lines"][0]["text"], "a");
}

TEST_F(EngineRunnerTest, FailureRejectsWithTrimmedOutput) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {
      {"echo 'unknown language tag \"xx\"'; exit 1", "unknown language tag \"xx\""},
      {"printf '  \\n two\\nlines \\n\\n'; exit 3", "two\nlines"},
      {"exit 1", ""},
      {"printf 'partial'; kill -9 $$", "partial"},  // killed by a signal
  };
  for (const auto& c : cases) {
    engine(c.body);
    auto result = run_local_ocr("en-US", "data:,");
    ASSERT_FALSE(result.ok()) << c.body;
    EXPECT_EQ(result.error(), c.expected) << c.body;
  }
}

TEST_F(EngineRunnerTest, EngineThatCannotStartFailsToSpawn) {
  set_ocr_engine_path((dir_ / "missing").string());
  auto missing = run_local_ocr("en-US", "data:,");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "failed to spawn ocr");

  auto path = dir_ / "not-executable";
  std::ofstream(path) << "#!/bin/sh\necho hi\n";
  set_ocr_engine_path(path.string());
  auto denied = run_local_ocr("en-US", "data:,");
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "failed to spawn ocr");
}

TEST_F(EngineRunnerTest, ArgumentsPassVerbatimWithoutShell) {
  engine("for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo \"omp=$OMP_THREAD_LIMIT\"");
  std::string lang = "zh-Hans, $(touch pwned) `id` ;";
  std::string url = "data:image/png;base64,iVBO'\"*";
  auto result = run_local_ocr(lang, url);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "[-l]\n[" + lang + "]\n[-d]\n[" + url + "]\nomp=1\n");
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(EngineRunnerTest, LargeDataUrlGoesThroughStandardInput) {
  // The stand-in echoes its arguments and then its whole input while the host is still writing:
  // reading and writing must interleave or both sides block.
  engine("printf '%s|' \"$@\"; echo; cat");
  std::string url = "data:image/png;base64," + std::string(3 << 20, 'Q');
  auto result = run_local_ocr("en-US", url);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "-l|en-US|-d|-|\n" + url + "\n");

  std::string small = "data:image/png;base64," + std::string(kEngineArgumentLimit - 40, 'Q');
  auto direct = run_local_ocr("en-US", small);
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(*direct, "-l|en-US|-d|" + small + "|\n");
}

TEST_F(EngineRunnerTest, StandardErrorIsDiscardedEvenWhenLarge) {
  engine("head -c 2000000 /dev/zero | tr '\\0' e >&2; echo ok");
  auto result = run_local_ocr("en-US", "data:,");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "ok\n");
}

TEST_F(EngineRunnerTest, EngineThatQuitsBeforeReadingInputDoesNotHurtTheHost) {
  engine("echo early; exit 0");
  auto result = run_local_ocr("en-US", "data:," + std::string(1 << 20, 'A'));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "early\n");
}

TEST_F(EngineRunnerTest, HungEngineIsKilledWithWhatItStartedAndReaped) {
  const char* bodies[] = {
      "echo $$; sleep 30 & echo $!; wait",            // still writing to standard output
      "echo $$; sleep 30 & echo $!; exec >&-; wait",  // closed standard output, still running
  };
  for (const char* body : bodies) {
    auto path = engine(body);
    auto start = std::chrono::steady_clock::now();
    auto run = run_engine_process(path, {}, std::nullopt, 500ms);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->timed_out) << body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    pid_t shell = 0, child = 0;
    std::istringstream(run->output) >> shell >> child;
    ASSERT_GT(shell, 0) << run->output;
    ASSERT_GT(child, 0) << run->output;
    EXPECT_TRUE(process_gone(shell)) << "the engine is left as a zombie or alive";
    // The engine's own children are re-parented when it dies; reaping them is not the host's job.
    for (int i = 0; i < 100 && !process_dead(child); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(process_dead(child)) << "what the engine started survived";
  }
}

TEST_F(EngineRunnerTest, FinishedEngineIsReaped) {
  auto path = engine("echo $$");
  auto run = run_engine_process(path, {}, std::nullopt, 10s);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_TRUE(process_gone(std::stoi(run->output)));
}

TEST(EngineGateTest, AdmitsInArrivalOrder) {
  // One place: each admission waits for the previous caller to leave, so the recorded order is
  // the admission order.
  EngineGate gate(1);
  auto holder = std::make_unique<EngineGate::Pass>(gate.enter());
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      auto pass = gate.enter();
      std::lock_guard<std::mutex> lock(order_mutex);
      order.push_back(i);
    });
    // The next thread starts only once this one is queued, so arrival order is known.
    while (gate.waiting() != static_cast<size_t>(i + 1)) std::this_thread::yield();
  }
  holder.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(gate.waiting(), 0u);
}

TEST(EngineGateTest, UserCallersGoAheadOfWaitingServiceCallers) {
  // Service requests queued first; the user's recognitions arriving later still enter first.
  EngineGate gate(1);
  auto holder = std::make_unique<EngineGate::Pass>(gate.enter());
  std::mutex order_mutex;
  std::vector<std::string> order;
  std::vector<std::thread> threads;
  const std::pair<const char*, EnginePriority> arrivals[] = {{"service 1", EnginePriority::service},
                                                             {"service 2", EnginePriority::service},
                                                             {"user 1", EnginePriority::user},
                                                             {"service 3", EnginePriority::service},
                                                             {"user 2", EnginePriority::user}};
  for (std::size_t i = 0; i < std::size(arrivals); ++i) {
    threads.emplace_back([&, i] {
      auto pass = gate.enter(arrivals[i].second);
      std::lock_guard<std::mutex> lock(order_mutex);
      order.emplace_back(arrivals[i].first);
    });
    while (gate.waiting() != i + 1) std::this_thread::yield();
  }
  holder.reset();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order,
            (std::vector<std::string>{"user 1", "user 2", "service 1", "service 2", "service 3"}));
}

TEST_F(EngineRunnerTest, JobNoLongerWantedDoesNotStartTheEngine) {
  engine("touch '" + (dir_ / "started").string() + "'; echo '{}'");
  EngineJob job{EnginePriority::service, [] { return false; }};
  auto result = run_local_ocr("en-US", "data:,", job);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kJobDropped);
  EXPECT_FALSE(fs::exists(dir_ / "started"));
}

TEST_F(EngineRunnerTest, DescriptorsOfTheHostDoNotReachTheEngine) {
  // A descriptor the host holds without close-on-exec (as some libraries open their sockets).
  int opened = ::open("/dev/null", O_RDONLY);
  int leaked = ::dup2(opened, 57);
  ::close(opened);
  ASSERT_EQ(leaked, 57);
  engine("ls /proc/$$/fd");  // the shell itself holds its script on a descriptor of its own
  auto result = run_local_ocr("en-US", "data:,");
  ::close(leaked);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->rfind("0\n1\n", 0), 0u) << *result;
  EXPECT_EQ(result->find("\n57\n"), std::string::npos) << *result;
}

TEST(EngineGateTest, NeverAdmitsMoreThanCapacity) {
  EngineGate gate(3);
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      auto pass = gate.enter();
      int now = ++inside;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(20ms);
      --inside;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2);  // the gate does not serialise needlessly
}

}  // namespace
}  // namespace vextral
