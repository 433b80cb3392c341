#include "utils/process_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "utils/engine/engine_process.h"

namespace vextral {
namespace {

bool contains(const std::vector<std::string>& env, const std::string& entry) {
  return std::find(env.begin(), env.end(), entry) != env.end();
}

// What a program the host starts sees: /usr/bin/env started the way the engine is.
std::string environment_of_started_program() {
  auto spawned = spawn_engine("/usr/bin/env", {}, false);
  EXPECT_TRUE(spawned);
  if (!spawned) return {};
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(spawned->output.get(), buffer, sizeof buffer)) > 0) out.append(buffer, n);
  kill_and_reap(spawned->pid);
  return out;
}

// One test: the added names are process-wide and recorded once.
TEST(ProcessEnvironment, SettingsReachOnlyWhatTheyAreFor) {
  ::setenv("VEXTRAL_TEST_USER_CHOICE", "mine", 1);
  const EnvironmentSetting web[] = {
      {"VEXTRAL_TEST_WEB_ONLY", "0"},
      {"VEXTRAL_TEST_USER_CHOICE", "ours"},
  };
  const EnvironmentSetting host[] = {{"VEXTRAL_TEST_HOST_ONLY", "off"}};
  set_web_process_environment(web);
  set_host_only_environment(host);

  // The host's own environment has them all; a value the user chose wins.
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_WEB_ONLY"), "0");
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_HOST_ONLY"), "off");
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_USER_CHOICE"), "mine");
  auto added = added_variables();
  EXPECT_TRUE(contains(added, "VEXTRAL_TEST_WEB_ONLY"));
  EXPECT_TRUE(contains(added, "VEXTRAL_TEST_HOST_ONLY"));
  EXPECT_FALSE(contains(added, "VEXTRAL_TEST_USER_CHOICE"));

  // Programs the host starts get the user's environment as it was.
  auto env = program_environment();
  EXPECT_FALSE(contains(env, "VEXTRAL_TEST_WEB_ONLY=0"));
  EXPECT_FALSE(contains(env, "VEXTRAL_TEST_HOST_ONLY=off"));
  EXPECT_TRUE(contains(env, "VEXTRAL_TEST_USER_CHOICE=mine"));
  EXPECT_TRUE(contains(env, std::string("PATH=") + ::getenv("PATH")));
  EnvironmentBlock block;
  std::vector<std::string> in_block;
  for (char** entry = block.data(); *entry; ++entry) in_block.emplace_back(*entry);
  EXPECT_EQ(in_block, env);
  std::string started = environment_of_started_program();
  EXPECT_EQ(started.find("VEXTRAL_TEST_WEB_ONLY"), std::string::npos) << started;
  EXPECT_EQ(started.find("VEXTRAL_TEST_HOST_ONLY"), std::string::npos) << started;
  EXPECT_NE(started.find("VEXTRAL_TEST_USER_CHOICE=mine\n"), std::string::npos) << started;
  EXPECT_NE(started.find("OMP_THREAD_LIMIT=1\n"), std::string::npos) << started;

  // Once the web context is made, the host-only ones leave; the web processes' stay.
  end_host_only_environment();
  EXPECT_EQ(::getenv("VEXTRAL_TEST_HOST_ONLY"), nullptr);
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_WEB_ONLY"), "0");
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_USER_CHOICE"), "mine");
  EXPECT_EQ(added_variables(), std::vector<std::string>{"VEXTRAL_TEST_WEB_ONLY"});
  // A user's own value of a host-only name is never taken away.
  ::setenv("VEXTRAL_TEST_HOST_ONLY", "user", 1);
  end_host_only_environment();
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_HOST_ONLY"), "user");
  EXPECT_TRUE(contains(program_environment(), "VEXTRAL_TEST_HOST_ONLY=user"));
}

}  // namespace
}  // namespace vextral
