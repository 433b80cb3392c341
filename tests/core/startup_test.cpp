/*
 * Tests startup helpers: reading the capture mode and raw settings, first-run state creation with
 * the device map and a persisted app id, version-1 UUIDs, and device facts read from a fake
 * filesystem root. The tests also cover keeping the log file within its size limit, private
 * permissions on the data and log folders, and the single-instance lock. Tests that start logging
 * install a stderr logger afterwards, so later tests do not write into a removed temporary folder.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>

#include "build_config.h"
#include "main/startup.h"
#include "temp_dir.h"
#include "utils/device/appid.h"
#include "utils/device/device_info.h"
#include "utils/files/atomic_file.h"
#include "utils/files/files.h"
#include "utils/log/log.h"

namespace vextral {
namespace {

using testing::TempDir;

// The value is trimmed. A non-string value, invalid JSON, a missing key or a non-object all give
// "general".
TEST(Startup, CaptureModeFromSettingsText) {
  struct {
    const char* text;
    const char* mode;
  } cases[] = {
      {R"({"capture_mode":"  dynamic  "})", "dynamic"},
      {R"(  {"capture_mode":"general"} )", "general"},
      {R"({"capture_mode":3})", "general"},
      {"not json", "general"},
      {"{}", "general"},
      {"[]", "general"},
  };
  for (auto& c : cases) EXPECT_EQ(capture_mode_from(c.text), c.mode) << c.text;
}

// A missing folder, a missing file and an empty file all give "{}". Other content comes back
// unchanged.
TEST(Startup, RawSettingsFallBackToEmptyObject) {
  TempDir dir;
  AppContext app;
  app.data_dir = dir.path() / "data";
  EXPECT_EQ(read_raw_settings(app), "{}");
  dir.write("data/settings.json", "");
  EXPECT_EQ(read_raw_settings(app), "{}");
  dir.write("data/settings.json", R"({"locale":"en"})");
  EXPECT_EQ(read_raw_settings(app), R"({"locale":"en"})");
}

// init_states must create missing parent folders, fill exactly 14 device keys, and write the app
// id to data_dir/appid.
TEST(Startup, StatesOnFirstRunCreateTheAppId) {
  TempDir dir;
  AppContext app;
  app.data_dir = dir.path() / "fresh" / "data";
  ASSERT_TRUE(init_states(app, R"({"capture_mode":" dynamic "})"));
  auto device = get_device(app);
  for (const char* key :
       {"hw_model", "os_name", "os_type", "os_arch", "os_version", "kernel_version", "cpu_id",
        "cpu_name", "cpu_brand", "cpu_cores", "mac_address", "device_id", "app_id", "app_version"})
    EXPECT_TRUE(device.count(key)) << key;
  EXPECT_EQ(device.size(), 14u);
  EXPECT_EQ(device["app_version"], config::kVersion);
  auto stored = read_file(app.data_dir / "appid");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, device["app_id"]);
  // The stored capture mode is the trimmed value.
  EXPECT_EQ(get_global(app, [](StringMap& m) { return m["capture_mode"]; }), "dynamic");
  // The copy is a copy.
  device["app_id"] = "changed";
  EXPECT_NE(get_device(app)["app_id"], "changed");
}

// An existing appid file is used as it is, even when empty; it is not regenerated from the MAC.
TEST(AppId, KeepsAnExistingFileEvenWhenEmpty) {
  TempDir dir;
  AppContext app;
  app.data_dir = dir.path();
  dir.write("appid", "");
  auto id = get_appid(app, "001122334455");
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "");
}

TEST(AppId, VersionOneWithMacOrRandomNode) {
  // The version nibble must be 1 and the variant nibble one of 8, 9, a, b. With a MAC given, the
  // last 12 hex digits are that MAC.
  std::regex v1("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  auto with_mac = make_uuid_v1(std::array<std::uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  ASSERT_TRUE(with_mac);
  EXPECT_TRUE(std::regex_match(*with_mac, v1)) << *with_mac;
  EXPECT_EQ(with_mac->substr(24), "001122334455");
  auto random = make_uuid_v1(std::nullopt);
  ASSERT_TRUE(random);
  EXPECT_TRUE(std::regex_match(*random, v1));
  // Without a MAC the node differs between calls.
  EXPECT_NE(*random, *make_uuid_v1(std::nullopt));
}

TEST(DeviceInfo, ReadsLinuxSourcesWithFallbacks) {
  TempDir root;
  root.write("sys/class/dmi/id/product_name", "ThinkPad X1\n");
  root.write("etc/os-release",
             "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION_CODENAME=bookworm\n");
  root.write(
      "proc/cpuinfo",
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel Core\nphysical id\t: 0\n"
      "core id\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\ncore id\t: 0\n\nprocessor\t: 2\n"
      "physical id\t: 0\ncore id\t: 1\n");
  root.write("sys/class/net/lo/address", "00:00:00:00:00:00\n");
  root.write("sys/class/net/eth0/address", "AA:BB:CC:00:11:22\n");
  root.write("etc/machine-id", "  ABCDEF0123  \n");
  // SystemSources reads every path under this root instead of '/'.
  SystemSources src{root.path()};
  auto m = get_device_info(src);
  EXPECT_EQ(m["hw_model"], "ThinkPad X1");
  EXPECT_EQ(m["os_name"], "Linux Debian GNU/Linux 12 bookworm");
  EXPECT_EQ(m["os_version"], "12");
  EXPECT_EQ(m["os_type"], "linux");
  EXPECT_EQ(m["cpu_id"], "GenuineIntel");
  EXPECT_EQ(m["cpu_brand"], "Intel Core");
  // Cores count distinct (physical id, core id) pairs: (0,0), (0,0), (0,1) give 2.
  EXPECT_EQ(m["cpu_cores"], "2");
  EXPECT_EQ(m["cpu_name"], "0");
  // The all-zero loopback address is skipped, and eth0's address is lowercased with its colons
  // removed.
  EXPECT_EQ(m["mac_address"], "aabbcc001122");
  EXPECT_EQ(*get_machine_uid(src), "abcdef0123");

  TempDir bare;
  SystemSources none{bare.path()};
  auto f = get_device_info(none);
  EXPECT_EQ(f["hw_model"], "Device");
  EXPECT_EQ(f["os_name"], "unknown");
  EXPECT_EQ(f["os_version"], "unknown");
  // With nothing to read, cores fall back to "2" and the MAC to all zeros. The next case shows
  // that a lone all-zero loopback gives all 'f's instead.
  EXPECT_EQ(f["cpu_cores"], "2");
  EXPECT_EQ(f["mac_address"], "000000000000");
  EXPECT_FALSE(get_machine_uid(none));
  bare.write("sys/class/net/lo/address", "00:00:00:00:00:00\n");
  EXPECT_EQ(get_mac_address(none), "ffffffffffff");
}

TEST(Log, OversizedFileIsStartedAfresh) {
  TempDir dir;
  // A file one byte over kLogSizeLimit is replaced at init, so it holds at most a short header
  // afterwards.
  dir.write("VextralDesktop.log", std::string(kLogSizeLimit + 1, 'x'));
  ASSERT_TRUE(init_log(dir.path()));
  EXPECT_LT(std::filesystem::file_size(log_file_path(dir.path())), 100u);
}

TEST(Log, StaysWithinItsLimitWhileRunning) {
  TempDir dir;
  ASSERT_TRUE(init_log(dir.path()));
  for (int i = 0; i < 2000; ++i) spdlog::info("line {} of a long-running session", i);
  spdlog::default_logger()->flush();
  auto size = std::filesystem::file_size(log_file_path(dir.path()));
  EXPECT_LE(size, kLogSizeLimit);
  EXPECT_GT(size, 0u);
  // One entry means the limit is kept without leaving rotated backup files beside the log.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // Replaces the file logger, so later tests do not log into the removed folder.
  spdlog::set_default_logger(spdlog::stderr_color_mt("after-log-test"));
}

// Keeps the permission and special bits. A failed stat leaves `st` zeroed, which reads as mode 0.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(PrivateFiles, DataFolderAndItsFilesAreTheUsersAlone) {
  TempDir dir;
  // With umask 022, default creation would give 0755 and 0644. The 0700 and 0600 expected below
  // therefore come from explicit modes.
  const mode_t old_mask = ::umask(022);
  AppContext app;
  app.data_dir = dir.path() / "share" / "com.quorv.vextralmac";
  ASSERT_TRUE(init_states(app, "{}"));
  EXPECT_EQ(mode_of(app.data_dir), 0700u);
  EXPECT_EQ(mode_of(app.data_dir / "appid"), 0600u);
  ASSERT_TRUE(write_file_atomic(app.data_dir / "settings.json", R"({"token":"secret"})"));
  EXPECT_EQ(mode_of(app.data_dir / "settings.json"), 0600u);
  // A folder an earlier version left open is closed at start.
  ::chmod(app.data_dir.c_str(), 0755);
  ASSERT_TRUE(init_states(app, "{}"));
  EXPECT_EQ(mode_of(app.data_dir), 0700u);
  // The log too.
  ASSERT_TRUE(init_log(dir.path() / "state"));
  EXPECT_EQ(mode_of(dir.path() / "state"), 0700u);
  EXPECT_EQ(mode_of(log_file_path(dir.path() / "state")), 0600u);
  spdlog::set_default_logger(spdlog::stderr_color_mt("after-private-test"));
  ::umask(old_mask);
}

TEST(SingleInstance, SecondLockInAnotherProcessFails) {
  TempDir dir;
  // Redirects the lock under the temporary folder. The lock file is expected at
  // locks/com.quorv.vextral.
  setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
  ASSERT_EQ(*acquire_single_instance(), InstanceLock::acquired);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "locks" / "com.quorv.vextral"));
  // flock locks belong to the open file description, so a child process competes for real.
  pid_t pid = fork();
  // In the child, _exit skips gtest teardown and atexit handlers. The exit code alone reports
  // whether the lock was seen as held elsewhere.
  if (pid == 0) {
    auto r = acquire_single_instance();
    _exit(r && *r == InstanceLock::held_elsewhere ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace vextral
