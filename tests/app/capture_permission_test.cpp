// The capture permission check that decides the first window at start and runs before every
// capture, on a desktop that is not an X11 session (the unit tests have no display, as a Wayland
// session has no readable root window), with the fake portal on a private session bus.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/fake_portal.h"
#include "temp_dir.h"
#include "utils/app/gtk_permission_check.h"
#include "utils/app/portal_probe.h"

namespace vextral {
namespace {

using std::chrono::steady_clock;

struct CapturePermission : ::testing::Test {
  testing::TempDir dir;
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  testing::PortalOnPrivateBus bus;
  std::optional<bool> answer;

  void SetUp() override {
    ASSERT_TRUE(bus.portal().connected());
    unsetenv("VEXTRAL_SCREENSHOT_CMD");
    // No screenshot tool unless a test installs one.
    std::filesystem::create_directories(dir.path() / "bin");
    setenv("PATH", (dir.path() / "bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("VEXTRAL_SCREENSHOT_CMD");
  }

  void install_tool(const std::string& name) {
    auto tool = dir.write("bin/" + name, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }
  // Asks through `probe` and returns how long the call itself held the caller.
  steady_clock::duration ask(ScreenshotPortalProbe& probe) {
    auto before = steady_clock::now();
    check_capture_permission(probe, [this](bool allowed) { answer = allowed; });
    return steady_clock::now() - before;
  }
  // Turns the main loop until the answer has come, for at most `limit`.
  void wait_answer(std::chrono::seconds limit) {
    auto end = steady_clock::now() + limit;
    while (!answer && steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10000);
    }
  }
};

TEST_F(CapturePermission, AToolOfTheUsersChoiceAnswersAtOnceWithoutTheBus) {
  setenv("VEXTRAL_SCREENSHOT_CMD", "my-screenshot --region", 1);
  ScreenshotPortalProbe probe;
  ask(probe);
  EXPECT_EQ(answer, std::optional<bool>(true));
  EXPECT_EQ(bus.portal().version_reads, 0);
}

TEST_F(CapturePermission, APortalThatAnswersAllowsCaptureWithoutAnyTool) {
  ScreenshotPortalProbe probe;
  ask(probe);
  // The answer comes from the main loop, never from inside the call.
  EXPECT_FALSE(answer);
  wait_answer(std::chrono::seconds(5));
  EXPECT_EQ(answer, std::optional<bool>(true));
  EXPECT_EQ(bus.portal().version_reads, 1);
  // A second check (the first capture after start) takes the kept yes at once.
  answer.reset();
  ask(probe);
  EXPECT_EQ(answer, std::optional<bool>(true));
  EXPECT_EQ(bus.portal().version_reads, 1);
}

TEST_F(CapturePermission, APortalThatNeverAnswersHoldsNothingAndFallsBackToTheTools) {
  struct Case {
    const char* name;
    const char* tool;  // installed screenshot tool, or none
    bool allowed;
  };
  for (const Case& c : {Case{"a tool that works on Wayland", "gnome-screenshot", true},
                        Case{"no tool", nullptr, false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path() / "bin");
    std::filesystem::create_directories(dir.path() / "bin");
    if (c.tool) install_tool(c.tool);
    answer.reset();
    // Busy for longer than the two seconds the portal is given.
    bus.stall(2.5);
    ScreenshotPortalProbe probe;
    EXPECT_LT(ask(probe), std::chrono::milliseconds(500));
    EXPECT_FALSE(answer);
    wait_answer(std::chrono::seconds(6));
    EXPECT_EQ(answer, std::optional<bool>(c.allowed));
    EXPECT_FALSE(probe.known());
  }
}

}  // namespace
}  // namespace vextral
