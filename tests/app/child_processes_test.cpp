/*
 * Spawns `/bin/sleep 30` as a child and checks that terminate_children ends exactly the children
 * running a given executable, with SIGTERM, and reports how many it ended.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "utils/app/child_processes.h"

extern char** environ;

namespace vextral {
namespace {

pid_t spawn(const char* program) {
  pid_t pid = -1;
  // Thirty seconds keeps the child alive for the whole test unless it is signalled.
  char* argv[] = {const_cast<char*>(program), const_cast<char*>("30"), nullptr};
  EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
  return pid;
}

TEST(ChildProcesses, OnlyChildrenRunningTheGivenExecutableAreEnded) {
  // Resolved so the comparison with /proc's exe link holds where /bin is a symlink.
  auto sleep_exe = std::filesystem::canonical("/bin/sleep");
  pid_t engine = spawn(sleep_exe.c_str());
  // No child runs this path, so none is ended.
  EXPECT_EQ(terminate_children("/nonexistent/ocr"), 0);
  // Let the child finish exec, so /proc shows its executable.
  for (int i = 0; i < 100; ++i) {
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(engine) + "/exe", ec) == sleep_exe)
      break;
    usleep(10000);
  }
  EXPECT_EQ(terminate_children("/bin/sleep"), 1);
  int status = 0;
  ASSERT_EQ(waitpid(engine, &status, 0), engine);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace vextral
