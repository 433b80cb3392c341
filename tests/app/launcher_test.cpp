// The launcher `vextral-desktop`: with a copy running it forwards --capture and --show over the
// control socket and starts nothing; otherwise it becomes the host in the same process. A copy of
// the launcher runs beside a stand-in host script that records its process id and arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "main_loop.h"
#include "temp_dir.h"
#include "utils/app/control_socket.h"
#include "utils/files/single_instance.h"

namespace vextral {
namespace {

using testing::with_main_loop;

struct LaunchRun {
  pid_t pid = 0;
  int status = -1;
  std::string err;
};

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct LauncherFixture : ::testing::Test {
  testing::TempDir dir;
  std::filesystem::path launcher = dir.path() / "bin/vextral-desktop";
  std::filesystem::path host_record = dir.path() / "host-ran";
  int lock_fd = -1;
  std::mutex mutex;
  std::vector<std::string> received;
  std::unique_ptr<ControlServer> server;

  void SetUp() override {
    setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir.path() / "cache").c_str(), 1);
    std::filesystem::create_directories(launcher.parent_path());
    std::filesystem::copy_file(VEXTRAL_LAUNCHER, launcher);
    auto host = dir.write("bin/vextral-desktop-host",
                          "#!/bin/sh\necho \"$$ $*\" > '" + host_record.string() + "'\n");
    std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    server.reset();
    if (lock_fd >= 0) close(lock_fd);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
  }
  // A running copy: it holds the single-instance lock and serves the control socket.
  void run_a_copy() {
    auto fd = get_lock_file();
    ASSERT_TRUE(fd) << fd.error();
    lock_fd = *fd;
    ASSERT_EQ(flock(lock_fd, LOCK_EX | LOCK_NB), 0);
    auto started = ControlServer::start(control_socket_path(), [this](const std::string& c) {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(c);
      return true;
    });
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
  }
  LaunchRun launch(std::vector<std::string> args) {
    auto result = with_main_loop([&]() -> Result<LaunchRun> {
      auto err_file = dir.path() / "stderr";
      LaunchRun run;
      run.pid = fork();
      if (run.pid == 0) {
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>("vextral-desktop")};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(launcher.c_str(), argv.data());
        _exit(127);
      }
      waitpid(run.pid, &run.status, 0);
      run.err = read_text(err_file);
      return run;
    });
    return *result;
  }
};

TEST_F(LauncherFixture, WithACopyRunningDesktopStartsAreForwardedAndTheHostNeverStarts) {
  run_a_copy();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> sent;
  };
  for (const Case& c :
       {Case{{"--capture"}, {"capture"}}, Case{{"--show"}, {"show"}},
        Case{{"--hidden", "--capture"}, {"capture"}}, Case{{}, {}}, Case{{"--hidden"}, {}}}) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    received.clear();
    LaunchRun run = launch(c.args);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(received, c.sent);
    EXPECT_FALSE(std::filesystem::exists(host_record));
  }
}

TEST_F(LauncherFixture, OtherwiseItBecomesTheHostInTheSameProcessWithItsArgumentsUnread) {
  struct Case {
    bool copy_running;
    std::vector<std::string> args;
    std::string host_args;
  };
  // Starts without a running copy, and every mode that is not a desktop start (mistakes
  // included: the host reports them), whether a copy runs or not.
  for (const Case& c :
       {Case{false, {"--hidden", "--capture"}, "--hidden --capture"},
        Case{false, {"--automation"}, "--automation"}, Case{true, {"--version"}, "--version"},
        Case{true, {"--ocr", "--lang=en-US", "a b.png"}, "--ocr --lang=en-US a b.png"},
        Case{true, {"--capture", "--bogus"}, "--capture --bogus"}}) {
    SCOPED_TRACE(c.host_args);
    if (c.copy_running && !server) run_a_copy();
    std::filesystem::remove(host_record);
    LaunchRun run = launch(c.args);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(read_text(host_record), std::to_string(run.pid) + " " + c.host_args + "\n");
  }
  EXPECT_TRUE(received.empty());
}

TEST_F(LauncherFixture, AMissingHostOrASilentCopyIsAnErrorOnStandardError) {
  std::filesystem::remove(launcher.parent_path() / "vextral-desktop-host");
  LaunchRun missing = launch({"--show"});
  ASSERT_TRUE(WIFEXITED(missing.status));
  EXPECT_EQ(WEXITSTATUS(missing.status), 1);
  EXPECT_NE(missing.err.find("vextral-desktop: cannot start "), std::string::npos) << missing.err;

  // The lock is held but nobody answers on the socket: the launcher gives up after its retries.
  auto fd = get_lock_file();
  ASSERT_TRUE(fd);
  lock_fd = *fd;
  ASSERT_EQ(flock(lock_fd, LOCK_EX | LOCK_NB), 0);
  LaunchRun silent = launch({"--capture"});
  ASSERT_TRUE(WIFEXITED(silent.status));
  EXPECT_EQ(WEXITSTATUS(silent.status), 1);
  EXPECT_NE(silent.err.find("the running copy did not answer"), std::string::npos) << silent.err;
}

// What makes the launcher fast: the desktop libraries are not among what it loads.
TEST(Launcher, LoadsNoDesktopLibraries) {
  std::string command = std::string("ldd '") + VEXTRAL_LAUNCHER + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string libraries;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) libraries += buffer;
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  for (const char* desktop : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libglib",
                              "libgio", "libsoup", "libcrypto"}) {
    EXPECT_EQ(libraries.find(desktop), std::string::npos) << desktop << " in\n" << libraries;
  }
}

}  // namespace
}  // namespace vextral
