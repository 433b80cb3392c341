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

TEST(ProcessEnvironment, HostOnlySettingsReachNoStartedProgramAndLeaveWhenEnded) {
  ::setenv("VEXTRAL_TEST_USER_CHOICE", "mine", 1);
  const EnvironmentSetting settings[] = {
      {"VEXTRAL_TEST_HOST_ONLY", "off"},
      {"VEXTRAL_TEST_USER_CHOICE", "ours"},
  };
  set_host_only_environment(settings);

  // The host's own environment has them; a value the user chose wins and is not ours.
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_HOST_ONLY"), "off");
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_USER_CHOICE"), "mine");
  EXPECT_EQ(host_only_variables(), std::vector<std::string>{"VEXTRAL_TEST_HOST_ONLY"});

  // Programs the host starts get the user's environment as it was.
  auto env = program_environment();
  EXPECT_FALSE(contains(env, "VEXTRAL_TEST_HOST_ONLY=off"));
  EXPECT_TRUE(contains(env, "VEXTRAL_TEST_USER_CHOICE=mine"));
  EXPECT_TRUE(contains(env, std::string("PATH=") + ::getenv("PATH")));
  EnvironmentBlock block;
  std::vector<std::string> in_block;
  for (char** entry = block.data(); *entry; ++entry) in_block.emplace_back(*entry);
  EXPECT_EQ(in_block, env);
  std::string started = environment_of_started_program();
  EXPECT_EQ(started.find("VEXTRAL_TEST_HOST_ONLY"), std::string::npos) << started;
  EXPECT_NE(started.find("VEXTRAL_TEST_USER_CHOICE=mine\n"), std::string::npos) << started;
  EXPECT_NE(started.find("OMP_THREAD_LIMIT=1\n"), std::string::npos) << started;

  // Once the web context is made they leave the host too; the user's own stay.
  end_host_only_environment();
  EXPECT_EQ(::getenv("VEXTRAL_TEST_HOST_ONLY"), nullptr);
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_USER_CHOICE"), "mine");
  EXPECT_TRUE(host_only_variables().empty());
  // A value of that name set afterwards is the user's, never taken away.
  ::setenv("VEXTRAL_TEST_HOST_ONLY", "user", 1);
  end_host_only_environment();
  EXPECT_STREQ(::getenv("VEXTRAL_TEST_HOST_ONLY"), "user");
  EXPECT_TRUE(contains(program_environment(), "VEXTRAL_TEST_HOST_ONLY=user"));
}

}  // namespace
}  // namespace vextral
