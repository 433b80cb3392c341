// The facility calls that need no display, called as a page calls them: through the router.
#include "utils/facilities/facilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build_config.h"
#include "core/temp_dir.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

using nlohmann::json;

// Records events and quit requests instead of acting on them, so tests can check what each call
// asked of the host.
struct FakeHost : FacilityHost {
  std::vector<std::pair<std::string, json>> events;
  std::vector<std::pair<int, bool>> quits;
  void emit_all(const std::string& event, const json& payload) override {
    events.emplace_back(event, payload);
  }
  void quit(int code, bool relaunch) override { quits.emplace_back(code, relaunch); }
};

class FacilityCalls : public ::testing::Test {
 protected:
  // facilities_ is optional so it is built only here, after data_dir is set, and its call table is
  // then registered with the router.
  void SetUp() override {
    // The autostart entry goes to the configuration folder of this test alone.
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    app_.data_dir = dir_.path() / "data";
    facilities_.emplace(app_, host_);
    calls_.add(facilities_->table());
  }

  // Every call here answers before the router returns: no worker pool is set.
  Result<json> call(const std::string& name, json args = json::object()) {
    // Counts callbacks so a route that answers twice or never fails here. When there is no answer,
    // a "no answer" error is returned.
    std::optional<Result<json>> answer;
    int answers = 0;
    calls_.route("main", name, args, [&](Result<json> r) {
      ++answers;
      answer.emplace(std::move(r));
    });
    EXPECT_EQ(answers, 1) << name;
    return answer ? std::move(*answer) : Result<json>(make_error("no answer"));
  }

  testing::TempDir dir_;
  AppContext app_;
  FakeHost host_;
  std::optional<Facilities> facilities_;
  PageCalls calls_;
};

// Error texts are compared whole. The clipboard call is absent from this table, so it is refused
// like an unknown name.
TEST_F(FacilityCalls, UnknownCallsAndArgumentsOfTheWrongKindAreRefused) {
  struct Case {
    const char* name;
    json args;
    std::string error;
  } cases[] = {
      {"store|nope", json::object(), "command store|nope not found"},
      {"clipboard|write_text", {{"text", "x"}}, "command clipboard|write_text not found"},
      {"store|get", json::object(),
       "invalid args `key` for command `store|get`: command store|get missing required key key"},
      {"store|get",
       {{"key", 1}},
       "invalid args `key` for command `store|get`: invalid type: number, expected a string"},
      {"store|get", json::array({"key"}),
       "invalid args `key` for command `store|get`: arguments are not an object"},
      {"store|set",
       {{"key", "locale"}},
       "invalid args `value` for command `store|set`: missing field"},
      {"log|write",
       {{"level", "info"}, {"message", nullptr}},
       "invalid args `message` for command `log|write`: invalid type: null, expected a string"},
      {"log|write", {{"level", "loud"}, {"message", "x"}}, "unknown log level loud"},
      {"event|emit",
       {{"payload", 1}},
       "invalid args `event` for command `event|emit`: command event|emit missing required key "
       "event"},
      {"http|fetch",
       {{"method", "GET"}, {"url", "file:///etc/passwd"}},
       "url not allowed: file:///etc/passwd"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    ASSERT_FALSE(answer.ok()) << c.name << " " << c.args.dump();
    EXPECT_EQ(answer.error(), c.error) << c.name << " " << c.args.dump();
  }
  EXPECT_TRUE(host_.events.empty()) << "a refused call changes nothing";
}

TEST_F(FacilityCalls, StoreWritesReachEveryWindowAndTheDisk) {
  ASSERT_TRUE(call("store|set", {{"key", "locale"}, {"value", "ja"}}).ok());
  EXPECT_EQ(*call("store|get", {{"key", "locale"}}), "ja");
  // Any JSON is a value, null included.
  ASSERT_TRUE(call("store|set", {{"key", "extra"}, {"value", nullptr}}).ok());
  EXPECT_EQ(*call("store|has", {{"key", "extra"}}), true);
  ASSERT_EQ(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[0].first, "store://change");
  EXPECT_EQ(host_.events[0].second["key"], "locale");
  EXPECT_EQ(host_.events[0].second["value"], "ja");

  ASSERT_TRUE(call("store|save").ok());
  auto saved = read_file(app_.data_dir / kSettingsFileName);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(json::parse(*saved)["locale"], "ja");
  EXPECT_EQ(*call("store|delete", {{"key", "extra"}}), true);
  EXPECT_EQ(*call("store|has", {{"key", "extra"}}), false);
}

TEST_F(FacilityCalls, AppCallsQuitRelaunchAndDescribeTheBuild) {
  ASSERT_TRUE(call("app|exit", {{"code", 3}}).ok());
  // The expected quits below show that a code given as a string becomes exit code 0.
  ASSERT_TRUE(call("app|exit", {{"code", "3"}}).ok());  // not a number: a plain exit
  ASSERT_TRUE(call("app|relaunch").ok());
  // Order matches the calls: exit 3, plain exit, then relaunch with code 0.
  EXPECT_EQ(host_.quits, (std::vector<std::pair<int, bool>>{{3, false}, {0, false}, {0, true}}));
  EXPECT_EQ(*call("app|version"), config::kVersion);
  auto cfg = call("app|config");
  ASSERT_TRUE(cfg.ok());
  EXPECT_EQ((*cfg)["version"], config::kVersion);
  // Looks at every configuration value, not just the known keys, for the signing value.
  for (const auto& [key, value] : cfg->items())
    EXPECT_NE(value, config::kSignSecret) << key << ": the signing secret stays in the host";
}

// The entry lands under the test folder because SetUp pointed XDG_CONFIG_HOME there.
TEST_F(FacilityCalls, AutostartIsSwitchedThroughTheUsersConfiguration) {
  EXPECT_EQ(*call("autostart|is_enabled"), false);
  ASSERT_TRUE(call("autostart|enable").ok());
  EXPECT_EQ(*call("autostart|is_enabled"), true);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "config/autostart/vextral-desktop.desktop"));
  ASSERT_TRUE(call("autostart|disable").ok());
  EXPECT_EQ(*call("autostart|is_enabled"), false);
}

}  // namespace
}  // namespace vextral
