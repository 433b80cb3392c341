/*
 * Tests the JSON settings store built over settings_defaults(): loading a file on top of the
 * defaults, change events delivered through on_change, saving and reading back, overlapping saves
 * from several threads, and the error from a failed save. Each test makes its own temporary
 * folder, so no two stores share a file.
 */
#include "utils/facilities/settings_store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/temp_dir.h"
#include "utils/files/files.h"

namespace vextral {
namespace {

using nlohmann::json;

// Collects every change event the store announces, in the order they arrive, so a test can compare
// the whole sequence at once.
struct Recorder {
  std::vector<json> changes;
  void attach(SettingsStore& s) {
    s.on_change([this](const json& c) { changes.push_back(c); });
  }
};

// Builds the event shape the tests expect, whose path is the bare file name "settings.json" rather
// than the full path.
json change(const std::string& key, json value) {
  return {{"path", "settings.json"}, {"key", key}, {"value", std::move(value)}};
}

TEST(SettingsStore, FreshStoreHasTheDefaultsInOrder) {
  testing::TempDir dir;
  SettingsStore store(dir.path() / "settings.json", settings_defaults());
  // A missing file still loads as ok.
  ASSERT_TRUE(store.load().ok());  // no file: defaults stay
  EXPECT_EQ(store.get("export_file_name_format"), "{y}{m}{d}_{f}");
  EXPECT_EQ(store.get("serve_local_port"), 8888);
  // A key whose default is null ("user") is present, while a key with no default
  // ("should_serve_local") is absent; get gives null for both, so only has tells them apart.
  EXPECT_EQ(store.get("user"), nullptr);
  EXPECT_TRUE(store.has("user"));
  EXPECT_FALSE(store.has("should_serve_local"));
  EXPECT_EQ(store.get("should_serve_local"), nullptr);
  auto keys = store.keys();
  // The 19 default keys come back in declaration order, from "user" to "serve_local_port".
  ASSERT_EQ(keys.size(), 19u);
  EXPECT_EQ(keys.front(), "user");
  EXPECT_EQ(keys[3], "ocr_text_lang");
  EXPECT_EQ(keys.back(), "serve_local_port");
}

TEST(SettingsStore, FileOverridesDefaultsKeyByKey) {
  testing::TempDir dir;
  auto file =
      dir.write("settings.json", R"({"locale":"ja","should_serve_local":true,"extra":[1]})");
  SettingsStore store(file, settings_defaults());
  ASSERT_TRUE(store.load().ok());
  EXPECT_EQ(store.get("locale"), "ja");
  EXPECT_EQ(store.get("should_serve_local"), true);
  EXPECT_EQ(store.get("extra"), json::array({1}));
  EXPECT_EQ(store.get("token"), "");
  // The 19 defaults plus the two keys only the file holds ("should_serve_local" and "extra") give
  // 21; "token" is not in the file and keeps its default.
  EXPECT_EQ(store.length(), 21u);
}

TEST(SettingsStore, UnreadableContentKeepsValues) {
  testing::TempDir dir;
  for (const char* text : {"", "  \n", "not json", "[1,2]"}) {
    auto file = dir.write("settings.json", text);
    SettingsStore store(file, settings_defaults());
    auto loaded = store.load();
    // Empty or whitespace-only text loads as ok, any other unreadable text fails; in both cases
    // "locale" keeps its default.
    EXPECT_EQ(loaded.ok(), std::string(text).find_first_not_of(" \n") == std::string::npos) << text;
    EXPECT_EQ(store.get("locale"), "auto") << text;
  }
}

TEST(SettingsStore, EveryChangeIsAnnounced) {
  testing::TempDir dir;
  SettingsStore store(dir.path() / "settings.json", settings_defaults());
  Recorder rec;
  rec.attach(store);

  store.set("locale", "en");
  store.set("locale", "en");  // same value: still announced
  EXPECT_TRUE(store.remove("token"));
  EXPECT_FALSE(store.remove("token"));  // nothing removed, nothing announced
  EXPECT_EQ(rec.changes, (std::vector<json>{change("locale", "en"), change("locale", "en"),
                                            change("token", nullptr)}));

  store.set("extra", 1);
  rec.changes.clear();
  store.reset();
  // Changed back: locale; restored: token; removed: extra.
  EXPECT_EQ(rec.changes, (std::vector<json>{change("locale", "auto"), change("extra", nullptr),
                                            change("token", "")}));
  // After reset, the key order matches that of a freshly built store.
  EXPECT_EQ(store.keys(), SettingsStore(dir.path() / "x", settings_defaults()).keys());

  rec.changes.clear();
  store.clear();
  // Clear announces each of the 19 keys with a null value, starting with the first key.
  EXPECT_EQ(rec.changes.size(), 19u);
  EXPECT_EQ(rec.changes.front(), change("user", nullptr));
  EXPECT_EQ(store.length(), 0u);
  EXPECT_EQ(store.get("locale"), nullptr);
}

TEST(SettingsStore, SaveWritesEverythingAndLoadsBack) {
  testing::TempDir dir;
  // The folder "sub" does not exist yet, so save has to create it.
  auto file = dir.path() / "sub" / "settings.json";
  SettingsStore store(file, settings_defaults());
  store.set("user", json{{"name", "A"}});
  store.set("serve_local_port", 9000);
  ASSERT_TRUE(store.save().ok());

  auto text = read_file(file);
  ASSERT_TRUE(text.ok());
  auto saved = json::parse(*text);
  EXPECT_EQ(saved["serve_local_port"], 9000);
  EXPECT_EQ(saved["user"]["name"], "A");
  EXPECT_EQ(saved["capture_mode"], "general");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";

  SettingsStore again(file, settings_defaults());
  ASSERT_TRUE(again.load().ok());
  EXPECT_EQ(again.entries(), store.entries());
}

TEST(SettingsStore, OverlappingSavesLeaveTheLastSnapshotOnDisk) {
  // Each thread sets its own key and saves; the saves overlap. Every set comes before its own
  // thread's save, so the newest snapshot holds them all and the file must equal the values.
  testing::TempDir dir;
  auto file = dir.path() / "settings.json";
  SettingsStore store(file, settings_defaults());
  for (int round = 0; round < 10; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 20; ++i) {
          store.set("race_" + std::to_string(t), round * 100 + i);
          // An ASSERT inside a thread only leaves that thread's lambda, but the failure is still
          // recorded for the test.
          ASSERT_TRUE(store.save().ok());
        }
      });
    for (auto& thread : threads) thread.join();
    auto text = read_file(file);
    ASSERT_TRUE(text.ok());
    json now = json::object();
    // The expected object is built after every thread has joined, so it holds each thread's last
    // value.
    for (const auto& key : store.keys()) now[key] = store.get(key);
    ASSERT_EQ(json::parse(*text), now) << "round " << round;
  }
}

TEST(SettingsStore, SaveIntoAnUnwritablePlaceFails) {
  testing::TempDir dir;
  auto blocker = dir.write("file", "x");
  // A regular file stands where the parent folder should be, so the save cannot create its folder,
  // and the error text carries the OS error.
  SettingsStore store(blocker / "settings.json", settings_defaults());
  auto saved = store.save();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("(os error"), std::string::npos) << saved.error();
}

}  // namespace
}  // namespace vextral
