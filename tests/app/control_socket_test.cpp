/*
 * Starts a ControlServer on a socket in a temporary directory whose handler records every command
 * under a mutex and accepts it. Each test sends commands through send_control_command inside
 * with_main_loop. The tests check what reaches the handler, the socket file's mode, whether a live
 * or stale socket can be taken over, and whether another user is refused.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "main_loop.h"
#include "temp_dir.h"
#include "utils/app/control_socket.h"

namespace vextral {
namespace {

using testing::with_main_loop;

struct ControlSocketFixture : ::testing::Test {
  testing::TempDir dir;
  std::filesystem::path path = dir.path() / "control";
  std::mutex mutex;
  std::vector<std::string> received;
  std::unique_ptr<ControlServer> server;

  void SetUp() override {
    // Returning true accepts the command; the mutex guards received against the server's calls.
    auto started = ControlServer::start(path, [this](const std::string& command) {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(command);
      return true;
    });
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
  }
};

TEST_F(ControlSocketFixture, CommandsReachTheHandlerAndUnknownOnesAreRefused) {
  EXPECT_TRUE(with_main_loop([&] { return send_control_command(path, "capture"); }));
  auto shown = with_main_loop([&] { return send_control_command(path, "show"); });
  EXPECT_TRUE(shown) << shown.error();
  // "rm -rf" is refused before the handler, so received holds only capture and show.
  auto bogus = with_main_loop([&] { return send_control_command(path, "rm -rf"); });
  ASSERT_FALSE(bogus);
  EXPECT_EQ(bogus.error(), "error: unknown command");
  EXPECT_EQ(received, (std::vector<std::string>{"capture", "show"}));
  // The socket file must be readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ControlSocketFixture, ALiveSocketIsNotTakenOverAStaleOneIs) {
  // A second server on a live socket fails, and the first keeps serving.
  auto second = ControlServer::start(path, [](const std::string&) { return true; });
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("another copy listens"), std::string::npos);
  auto shown = with_main_loop([&] { return send_control_command(path, "show"); });
  EXPECT_TRUE(shown) << shown.error();

  // Destroying the server removes its socket file, after which sending fails.
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(send_control_command(path, "capture"));
  // A socket file left by a copy that was killed.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  auto third = ControlServer::start(path, [](const std::string&) { return true; });
  EXPECT_TRUE(third) << third.error();
}

TEST_F(ControlSocketFixture, ConnectionsOfAnotherUserAreRefused) {
  // Only root can switch to another user; 65534 is used as that other user.
  if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // The other user must be able to reach the socket file to show that the peer check holds.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(path, std::filesystem::perms::all);
  auto status = with_main_loop([&]() -> Result<int> {
    pid_t child = fork();
    if (child == 0) {
      // Exit 3 means the child could not switch users; 1 means the command was refused.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      _exit(send_control_command(path, "capture") ? 0 : 1);
    }
    int st = 0;
    waitpid(child, &st, 0);
    // The raw wait status goes back to be decoded with WIFEXITED and WEXITSTATUS.
    return st;
  });
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1) << "the other user's command was not refused";
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace vextral
