/*
 * Tests screen capture in three parts: building the capture command line, naming and cleaning
 * temporary picture files, and running ScreenCapture over the tool backend and the portal backend.
 * Command building uses either a user override or the first installed tool suited to the session.
 * ScreenCapture reports to a CaptureHost. FakeHost here counts permission windows, failures and
 * prepared pages, records pictures that were emitted or offered early, and runs tasks on real
 * threads that it joins in its destructor. ScreenshotFixture swaps the default spdlog logger for
 * one that writes into a string, and points the tool backend at a shell script through
 * VEXTRAL_SCREENSHOT_CMD. Captures are driven by turning the default main context until the shared
 * "capturing" flag reads "false".
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "app/fake_portal.h"
#include "temp_dir.h"
#include "utils/capture/capture_command.h"
#include "utils/capture/capture_files.h"
#include "utils/capture/gtk_portal_backend.h"
#include "utils/capture/screenshot.h"
#include "utils/capture/tool_backend.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

using Args = std::vector<std::string>;

TEST(CaptureCommand, OverrideIsSplitWithoutAShellAndGetsTheFileLast) {
  auto none = [](const std::string&) { return false; };
  // Quotes group words as in a shell, but no shell runs, so "$HOME;rm" stays one literal argument;
  // the file is appended last.
  auto cmd = capture_command("/t/x.png", "'/opt/my tool' --flag \"a b\" $HOME;rm", none);
  ASSERT_TRUE(cmd);
  EXPECT_EQ(*cmd, (Args{"/opt/my tool", "--flag", "a b", "$HOME;rm", "/t/x.png"}));
  // An unclosed quote makes the override fail instead of being guessed at.
  EXPECT_FALSE(capture_command("/t/x.png", "'unclosed", none));
}

// Each case installs two tools, one ahead of the other in the lookup order, and expects the
// earlier one with its arguments; the tool expected in the last case is used only when it is the
// only one installed.
TEST(CaptureCommand, FirstInstalledToolWins) {
  struct Case {
    std::vector<std::string> installed;
    Args expected;
  };
  for (const auto& c : {
           Case{{"gnome-screenshot", "maim"}, {"gnome-screenshot", "-a", "-f", "/f.png"}},
           Case{{"scrot", "spectacle"}, {"spectacle", "-b", "-n", "-r", "-o", "/f.png"}},
           Case{{"import", "maim"}, {"maim", "-s", "/f.png"}},
           Case{{"import", "scrot"}, {"scrot", "-s", "/f.png"}},
           Case{{"import"}, {"import", "/f.png"}},
       }) {
    auto installed = [&](const std::string& p) {
      return std::find(c.installed.begin(), c.installed.end(), p) != c.installed.end();
    };
    auto cmd = capture_command("/f.png", "", installed);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(*cmd, c.expected);
  }
  // A null override behaves like an empty one and falls back to installed tools.
  auto none = capture_command("/f.png", nullptr, [](const std::string&) { return false; });
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("no screenshot tool found"), std::string::npos);
}

TEST(CaptureCommand, WaylandSkipsXOnlyToolsAndTakesGrimWithSlurpOnWlroots) {
  // The two sessions differ only in the second flag, which is what admits the
  // region-chooser-plus-grim script.
  const CaptureSession gnome_wayland{false, false};
  const CaptureSession sway{false, true};
  // The script runs under `sh -c`; the next argument becomes $0 and the file becomes $1, so the
  // file name is never part of the script text. A failed region chooser exits 0 without a picture.
  const Args grim = {"sh", "-c", R"sh(region="$(slurp)" || exit 0; exec grim -g "$region" "$1")sh",
                     "vextral-capture", "/f.png"};
  struct Case {
    CaptureSession session;
    std::vector<std::string> installed;
    std::optional<Args> expected;  // none: no tool for this session
  };
  for (const auto& c : {
           Case{gnome_wayland, {"import", "maim", "scrot"}, std::nullopt},
           Case{gnome_wayland,
                {"import", "gnome-screenshot"},
                Args{"gnome-screenshot", "-a", "-f", "/f.png"}},
           Case{gnome_wayland, {"grim", "slurp"}, std::nullopt},
           Case{sway, {"grim", "slurp", "gnome-screenshot"}, grim},
           Case{sway, {"grim", "import"}, std::nullopt},  // grim alone cannot ask for a region
           Case{sway, {"slurp", "spectacle"}, Args{"spectacle", "-b", "-n", "-r", "-o", "/f.png"}},
       }) {
    auto installed = [&](const std::string& p) {
      return std::find(c.installed.begin(), c.installed.end(), p) != c.installed.end();
    };
    auto cmd = capture_command("/f.png", nullptr, installed, c.session);
    if (c.expected) {
      ASSERT_TRUE(cmd) << cmd.error();
      EXPECT_EQ(*cmd, *c.expected);
    } else {
      ASSERT_FALSE(cmd);
      // When nothing suits a Wayland session, the error must not suggest X-only tools.
      EXPECT_EQ(cmd.error().find("maim"), std::string::npos) << "X-only tools named on Wayland";
    }
  }
}

// The grim line run by a real shell: the region chooser's cancel is a clean exit without a
// file, its region reaches grim as one argument, and a file name is never read as shell text.
TEST(CaptureCommand, GrimScriptPassesTheRegionAndTreatsACancelledChooserAsNoFile) {
  testing::TempDir dir;
  auto bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  auto write_tool = [&](const std::string& name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  };
  // The fake region chooser exits 1 when a file named after itself plus ".cancel" exists, which
  // the second run creates.
  write_tool("slurp", "[ -f \"$0.cancel\" ] && exit 1; echo '10,20 300x40'\n");
  // The stand-in grim writes its arguments into the file it is given.
  write_tool("grim", "for a in \"$@\"; do echo \"[$a]\"; done > \"$3\"\n");
  // If the name were read as shell text, `$(touch hacked)` would create a file that the check
  // below would find.
  auto file = dir.path() / "shot $(touch hacked).png";
  auto cmd = capture_command(
      file.string(), nullptr, [](const std::string&) { return true; }, CaptureSession{false, true});
  ASSERT_TRUE(cmd);
  auto run = [&] {
    std::vector<char*> argv;
    for (auto& a : *cmd) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment holds only PATH, with the fake tools first, so the script finds them ahead
    // of any real ones.
    std::string path_env = "PATH=" + bin.string() + ":/usr/bin:/bin";
    char* envp[] = {path_env.data(), nullptr};
    gint status = -1;
    EXPECT_TRUE(g_spawn_sync(dir.path().c_str(), argv.data(), envp, G_SPAWN_SEARCH_PATH, nullptr,
                             nullptr, nullptr, nullptr, &status, nullptr));
    return status;
  };
  EXPECT_EQ(run(), 0);
  std::ifstream shot(file);
  std::stringstream got;
  got << shot.rdbuf();
  EXPECT_EQ(got.str(), "[-g]\n[10,20 300x40]\n[" + file.string() + "]\n");
  // The literal `$(...)` in the name was never run.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "hacked"));

  std::filesystem::remove(file);
  std::ofstream(bin / "slurp.cancel") << "";
  // A cancelled chooser still exits 0, and no picture file appears.
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Names must be fresh version 4 UUIDs with ".png" in data_dir/tmp, which is created on demand.
// Cleaning removes only such names and returns the count: here 1, leaving keep.png and notes.txt.
TEST(CaptureFiles, FreshV4UuidNamesInTmpAndCleaningTouchesOnlyThose) {
  testing::TempDir dir;
  AppContext app;
  app.data_dir = dir.path();
  auto a = new_capture_file(app);
  auto b = new_capture_file(app);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), dir.path() / "tmp");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "tmp"));
  std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png");
  EXPECT_TRUE(std::regex_match(a->filename().string(), v4)) << *a;
  std::ofstream(*a) << "x";
  dir.write("tmp/keep.png", "x");
  dir.write("tmp/notes.txt", "x");
  EXPECT_EQ(clean_capture_files(app), 1);
  EXPECT_FALSE(std::filesystem::exists(*a));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tmp/keep.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tmp/notes.txt"));
}

class FakeHost : public CaptureHost {
 public:
  bool allowed = true;
  int permission_windows = 0;
  int failures = 0;
  std::vector<std::string> emitted;
  std::vector<std::string> early;  // pictures offered for early recognition
  // recognize_early runs on a task's thread while the test reads `early` on the main one.
  std::mutex early_mutex;          // offered on a task's thread
  void recognize_early(const std::string& url) override {
    std::lock_guard<std::mutex> lock(early_mutex);
    early.push_back(url);
  }
  // Permission is answered during the call, so a refusal is handled before fire_screenshot_event
  // returns.
  void permission(std::function<void(bool)> done) override { done(allowed); }
  void open_permissions_window() override { ++permission_windows; }
  void show_failure() override { ++failures; }
  void emit_screenshot(const std::string& url) override { emitted.push_back(url); }
  void prepare_page() override {
    ++pages_prepared;
    if (on_prepare_page) on_prepare_page();
  }
  int pages_prepared = 0;
  std::function<void()> on_prepare_page;
  // Each task gets a real thread; they are joined in the destructor or by tests that need the
  // task's results.
  void run_task(std::function<void()> task) override { tasks.emplace_back(std::move(task)); }
  ~FakeHost() override {
    for (auto& t : tasks) t.join();
  }
  std::vector<std::thread> tasks;
};

// A 1x1 PNG.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
    "IDATx\x9c\x63\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99\x3d\x1d\0\0\0\0IEND\xae\x42\x60\x82",
    70);

// Members are built in declaration order, so `app`, `host` and `tools` exist before `capture`, and
// `previous` holds the real logger before SetUp replaces it.
struct ScreenshotFixture : ::testing::Test {
  testing::TempDir dir;
  AppContext app;
  FakeHost host;
  ToolBackend tools;
  ScreenCapture capture{app, host, tools};
  std::ostringstream log;
  std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();

  void SetUp() override {
    // Temporary pictures go under dir/data/tmp, apart from shot.png, which the fake tools copy.
    app.data_dir = dir.path() / "data";
    dir.write("shot.png", kPng);
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  }
  void TearDown() override {
    spdlog::set_default_logger(previous);
    unsetenv("VEXTRAL_SCREENSHOT_CMD");
  }
  // A stand-in tool: `body` runs in sh with $f the file (the last argument) and $d the test folder.
  void use_tool(const std::string& body) {
    // The tool gets the file as its only argument, so $1 is the file; the folder is single-quoted
    // into the script.
    auto script = dir.write("tool.sh", "f=\"$1\"; d='" + dir.path().string() + "'\n" + body + "\n");
    setenv("VEXTRAL_SCREENSHOT_CMD", ("sh " + script.string()).c_str(), 1);
  }
  std::string capturing() {
    return app.global.with([](StringMap& m) { return m["capturing"]; });
  }
  // Runs the main loop until the capture is over (or five seconds pass).
  bool wait_idle() {
    for (int i = 0; i < 500 && capturing() != "false"; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10000);
    }
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);  // posted events
    return capturing() == "false";
  }
  int files_left() {
    std::error_code ec;
    // With an error code, a missing tmp folder gives an end iterator, so the count is 0.
    auto it = std::filesystem::directory_iterator(app.data_dir / "tmp", ec);
    return static_cast<int>(std::distance(it, std::filesystem::directory_iterator()));
  }
};

// A picture is emitted. Exit 0 without a file, and an empty file, both count as a cancel with no
// failure. A non-zero exit shows a failure and logs the tool's stderr. A tool killed after writing
// shows a failure, and its file is left behind.
TEST_F(ScreenshotFixture, OutcomesOfTheTool) {
  struct Case {
    const char* name;
    const char* body;
    int emitted;
    int failures;
    int files_left;
  };
  for (const Case& c : {
           Case{"picture", "cp \"$d/shot.png\" \"$f\"", 1, 0, 0},
           Case{"cancelled", "exit 0", 0, 0, 0},
           Case{"empty picture", ": > \"$f\"", 0, 0, 0},
           Case{"failed", "echo 'no display' >&2; exit 3", 0, 1, 0},
           Case{"killed", "cp \"$d/shot.png\" \"$f\"; kill -9 $$", 0, 1, 1},
       }) {
    SCOPED_TRACE(c.name);
    // Each case starts with no tmp folder, so files_left counts only that case's leftovers.
    std::filesystem::remove_all(app.data_dir / "tmp");
    host.emitted.clear();
    host.early.clear();
    host.failures = 0;
    use_tool(c.body);
    capture.fire_screenshot_event();
    // The tool runs in the background, so the flag is set as soon as the trigger returns.
    EXPECT_EQ(capturing(), "true");
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(static_cast<int>(host.emitted.size()), c.emitted);
    if (c.emitted) {
      EXPECT_EQ(host.emitted[0].rfind("data:image/png;base64,", 0), 0u);
      EXPECT_EQ(host.emitted[0], vec_to_dataurl(kPng));
    }
    // The picture the page gets is offered for early recognition, and nothing else is.
    EXPECT_EQ(host.early, host.emitted);
    EXPECT_EQ(host.failures, c.failures);
    EXPECT_EQ(files_left(), c.files_left);
  }
  EXPECT_NE(log.str().find("screenshot tool: no display"), std::string::npos);
}

TEST_F(ScreenshotFixture, TriggersWhileACaptureRunsAreIgnored) {
  // The 0.3 s sleep keeps the first capture running while the second trigger arrives.
  use_tool("echo run >> \"$d/runs\"; sleep 0.3; cp \"$d/shot.png\" \"$f\"");
  capture.fire_screenshot_event();
  capture.fire_screenshot_event();
  ASSERT_TRUE(wait_idle());
  capture.fire_screenshot_event();  // the capture has ended: a new one starts
  ASSERT_TRUE(wait_idle());
  std::ifstream runs(dir.path() / "runs");
  std::string all((std::istreambuf_iterator<char>(runs)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "run\nrun\n");
  EXPECT_EQ(host.emitted.size(), 2u);
}

// The quick page loads while the user drags out the region: asked for before the tool starts,
// once per capture, and not for a trigger that starts none.
TEST_F(ScreenshotFixture, ThePageIsPreparedBeforeTheToolStartsOncePerCapture) {
  // Records when the tool starts and keeps its completion so the test can end the capture itself.
  struct OrderedBackend : CaptureBackend {
    std::vector<std::string>& order;
    std::function<void(CaptureEnd)> done;
    explicit OrderedBackend(std::vector<std::string>& o) : order(o) {}
    Status start(const std::filesystem::path&, std::function<void(CaptureEnd)> d) override {
      order.push_back("tool");
      done = std::move(d);
      return ok_status();
    }
  };
  std::vector<std::string> order;
  OrderedBackend backend(order);
  ScreenCapture ordered(app, host, backend);
  host.on_prepare_page = [&] { order.push_back("page"); };
  ordered.fire_screenshot_event();
  ordered.fire_screenshot_event();  // ignored: a capture runs
  EXPECT_EQ(order, (std::vector<std::string>{"page", "tool"}));
  backend.done(CaptureEnd{});  // cancelled by the user
  ASSERT_TRUE(wait_idle());
  // A refused permission starts no capture, so the page is not prepared again and the count stays
  // at 1.
  host.allowed = false;
  ordered.fire_screenshot_event();
  EXPECT_EQ(host.pages_prepared, 1);
}

// The flag never turns "true", the tool never runs, and each refusal opens the permissions window
// once.
TEST_F(ScreenshotFixture, MissingPermissionOpensThePermissionsWindowAndDoesNotBlock) {
  use_tool("echo run >> \"$d/runs\"");
  host.allowed = false;
  for (int i = 0; i < 2; ++i) {
    capture.fire_screenshot_event();
    EXPECT_EQ(capturing(), "false");
  }
  EXPECT_EQ(host.permission_windows, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "runs"));
  spdlog::default_logger()->flush();
  EXPECT_NE(log.str().find("screenshot err: \"screen capture permission error\""),
            std::string::npos);
}

TEST_F(ScreenshotFixture, ToolThatCannotStartIsLoggedAndFreesTheFlag) {
  // A tool that cannot start fails during the trigger: the flag is back to "false" at once, the
  // failure is only logged and not shown.
  setenv("VEXTRAL_SCREENSHOT_CMD", "/nonexistent/tool --x", 1);
  capture.fire_screenshot_event();
  EXPECT_EQ(capturing(), "false");
  EXPECT_EQ(host.failures, 0);
  spdlog::default_logger()->flush();
  EXPECT_NE(log.str().find("screenshot err: \""), std::string::npos) << log.str();
}

// Captures through the desktop portal: the fake portal on a private session bus answers the
// Screenshot call as each test says.
struct PortalFixture : ScreenshotFixture {
  std::unique_ptr<testing::PortalOnPrivateBus> bus;
  testing::FakePortal* portal = nullptr;
  std::unique_ptr<PortalBackend> backend;
  std::unique_ptr<ScreenCapture> portal_capture;
  // Built under the current folder, so it lies in neither temporary folder as long as the tests
  // are run from outside them.
  std::filesystem::path outside;  // a folder in neither temporary folder
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  void SetUp() override {
    ScreenshotFixture::SetUp();
    bus = std::make_unique<testing::PortalOnPrivateBus>();
    portal = &bus->portal();
    ASSERT_TRUE(portal->connected());
    outside = std::filesystem::current_path() / ("portal-pictures-" + std::to_string(getpid()));
    std::filesystem::create_directories(outside);
  }
  void TearDown() override {
    // Torn down in reverse of setup: the capture before the backend it uses, and both before the
    // bus.
    portal_capture.reset();
    backend.reset();
    bus.reset();
    std::filesystem::remove_all(outside);
    setenv("PATH", saved_path.c_str(), 1);
    ScreenshotFixture::TearDown();
  }
  void start_backend(unsigned time_out_seconds = kPortalTimeOutSeconds) {
    backend = std::make_unique<PortalBackend>(time_out_seconds);
    portal_capture = std::make_unique<ScreenCapture>(app, host, *backend);
  }
  // Runs the capture to its end, with the main loop turning for the bus.
  bool capture_once() {
    portal_capture->fire_screenshot_event();
    for (int i = 0; i < 500 && capturing() != "false"; ++i) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(10000);
    }
    for (auto& task : host.tasks) task.join();  // reading (and deleting) the picture
    host.tasks.clear();
    for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
    return capturing() == "false";
  }
};

// A picture is deleted only when it lies in a temporary folder. A path that enters the temporary
// folder and leaves it by "..", such as "/tmp/../work/portal-pictures-42/dots.png", must be kept.
TEST_F(PortalFixture, ThePictureIsDeletedOnlyWhenItLiesInATemporaryFolder) {
  start_backend();
  const std::string tmp = g_get_tmp_dir();
  struct Case {
    const char* name;
    std::filesystem::path file;
    bool deleted;
  };
  for (const Case& c : {
           Case{"in the temporary folder", dir.path() / "portal-shot.png", true},
           Case{"in a pictures folder", outside / "shot.png", false},
           Case{"through the temporary folder by ..", tmp + "/.." + (outside / "dots.png").string(),
                false},
       }) {
    SCOPED_TRACE(c.name);
    host.emitted.clear();
    std::ofstream(c.file, std::ios::binary) << kPng;
    gchar* uri = g_filename_to_uri(c.file.c_str(), nullptr, nullptr);
    ASSERT_TRUE(uri);
    portal->screenshot_uri = uri;
    g_free(uri);
    ASSERT_TRUE(capture_once());
    ASSERT_EQ(host.emitted, std::vector<std::string>{vec_to_dataurl(kPng)});
    EXPECT_EQ(std::filesystem::exists(c.file), !c.deleted);
  }
  // One portal Screenshot call per case.
  EXPECT_EQ(portal->screenshots, 3);
}

TEST_F(PortalFixture, APortalThatNeverAnswersFailsAfterItsTimeOut) {
  portal->screenshot_answer = testing::FakePortal::Answer::hold;
  // A one-second timeout gives up on the held call well within the five-second wait loop.
  start_backend(1);
  portal_capture->fire_screenshot_event();
  for (int i = 0; i < 500 && capturing() != "false"; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10000);
  }
  EXPECT_EQ(capturing(), "false");
  EXPECT_EQ(host.failures, 1);
  EXPECT_TRUE(host.emitted.empty());
  spdlog::default_logger()->flush();
  EXPECT_NE(log.str().find("did not answer within 1 s"), std::string::npos) << log.str();
}

// A portal error falls back to the tools; a user's cancel ends the capture with nothing. Neither
// is shown as a failure, and no temporary file is left.
TEST_F(PortalFixture, APortalErrorFallsBackToTheToolsAndACancelDoesNot) {
  // The first tool looked for, as a stand-in that records its run and saves the picture.
  dir.write("bin/gnome-screenshot", "#!/bin/sh\necho run >> '" + dir.path().string() +
                                        "/runs'\nfor f; do :; done\n" + "cp '" +
                                        (dir.path() / "shot.png").string() + "' \"$f\"\n");
  std::filesystem::permissions(dir.path() / "bin/gnome-screenshot",
                               std::filesystem::perms::owner_all);
  setenv("PATH", ((dir.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  start_backend();
  struct Case {
    const char* name;
    testing::FakePortal::Answer answer;
    std::size_t emitted;
    bool tool_ran;
  };
  for (const Case& c : {Case{"cancelled", testing::FakePortal::Answer::cancelled, 0, false},
                        Case{"failed", testing::FakePortal::Answer::declined, 1, true}}) {
    SCOPED_TRACE(c.name);
    portal->screenshot_answer = c.answer;
    host.emitted.clear();
    ASSERT_TRUE(capture_once());
    EXPECT_EQ(host.emitted.size(), c.emitted);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "runs"), c.tool_ran);
    EXPECT_EQ(host.failures, 0);
  }
  EXPECT_EQ(files_left(), 0);
}

TEST_F(PortalFixture, APortalYesIsKeptUntilThePortalChangesOwner) {
  gchar* uri = g_filename_to_uri((dir.path() / "portal-shot.png").c_str(), nullptr, nullptr);
  portal->screenshot_uri = uri;
  g_free(uri);
  start_backend();
  for (int i = 0; i < 2; ++i) {
    std::ofstream(dir.path() / "portal-shot.png", std::ios::binary) << kPng;
    ASSERT_TRUE(capture_once());
  }
  // The portal version is read once for both captures, so the portal's yes is remembered.
  EXPECT_EQ(portal->version_reads, 1);
  EXPECT_EQ(backend->portal_probe().known(), std::optional<bool>(true));

  // A new owner of the portal name makes the remembered answer unknown; the loop allows about
  // three seconds for that to be noticed.
  portal->restart();
  for (int i = 0; i < 300 && backend->portal_probe().known(); ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10000);
  }
  EXPECT_FALSE(backend->portal_probe().known());
  std::ofstream(dir.path() / "portal-shot.png", std::ios::binary) << kPng;
  ASSERT_TRUE(capture_once());
  // After the owner changed, the next capture checks the version again.
  EXPECT_EQ(portal->version_reads, 2);
  EXPECT_EQ(portal->screenshots, 3);
  EXPECT_EQ(host.emitted.size(), 3u);
}

TEST_F(PortalFixture, APortalThatDoesNotAnswerTheCheckNeitherHoldsTheLoopNorTheCapture) {
  dir.write("bin/gnome-screenshot", "#!/bin/sh\nfor f; do :; done\ncp '" +
                                        (dir.path() / "shot.png").string() + "' \"$f\"\n");
  std::filesystem::permissions(dir.path() / "bin/gnome-screenshot",
                               std::filesystem::perms::owner_all);
  setenv("PATH", ((dir.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  // The portal's thread is busy for longer than the check may take (two seconds).
  bus->stall(3);
  start_backend();
  auto before = std::chrono::steady_clock::now();
  portal_capture->fire_screenshot_event();
  auto waited = std::chrono::steady_clock::now() - before;
  // The old check waited on the bus right here, for the full two seconds.
  EXPECT_LT(waited, std::chrono::seconds(1));
  EXPECT_EQ(capturing(), "true");
  EXPECT_TRUE(host.emitted.empty());
  ASSERT_TRUE(wait_idle());
  for (auto& task : host.tasks) task.join();
  host.tasks.clear();
  for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
  // No answer counts as no portal: the screenshot tool took the picture.
  EXPECT_EQ(host.emitted, std::vector<std::string>{vec_to_dataurl(kPng)});
  EXPECT_EQ(portal->screenshots, 0);
  // A check that got no answer leaves nothing remembered, so the next capture asks again.
  EXPECT_FALSE(backend->portal_probe().known());
}

TEST(DebugQuoted, QuotesAndEscapes) {
  EXPECT_EQ(debug_quoted("a \"b\"\\\n\x01"), "\"a \\\"b\\\"\\\\\\n\\u{1}\"");
}

}  // namespace
}  // namespace vextral
