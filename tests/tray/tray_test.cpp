/*
 * Tests the tray's texts for each locale and the reading of the startup locale from the settings
 * text. It also tests choosing a picture file and the TrayAnimation thread. That thread shows
 * frames on a TrayIconSink for as long as the "processing" value in GlobalState is "true", then
 * shows the normal icon. RecordingSink records every icon call under a mutex, because the
 * animation thread writes while the test thread polls with wait_for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "utils/tray/choose_file.h"
#include "utils/tray/tray_animation.h"
#include "utils/tray/tray_texts.h"

namespace vextral {
namespace {

using namespace std::chrono_literals;

// Only "en", "zhtw" and "ja" choose their own texts, and matching is case-sensitive, so "EN",
// "fr", "zh" and "auto" all get the Simplified Chinese texts.
TEST(TrayTexts, LocalesSelectTheirColumnAndEverythingElseIsSimplifiedChinese) {
  struct Case {
    const char* locale;
    const char* capture;
    const char* quit;
  };
  for (const Case& c : {Case{"en", "Screenshot", "Quit"}, Case{"zhtw", "屏幕截圖", "退出"},
                        Case{"ja", "スクリーンショット", "終了する"},
                        Case{"zh", "屏幕截图", "退出"}, Case{"fr", "屏幕截图", "退出"},
                        Case{"auto", "屏幕截图", "退出"}, Case{"EN", "屏幕截图", "退出"}}) {
    EXPECT_EQ(tray_text(c.locale, "capture"), c.capture) << c.locale;
    EXPECT_EQ(tray_text(c.locale, "quit"), c.quit) << c.locale;
  }
  // Every item in kTrayItems has a Japanese text, and an unknown item yields an empty string.
  for (const char* item : kTrayItems) EXPECT_FALSE(tray_text("ja", item).empty()) << item;
  EXPECT_EQ(tray_text("en", "show_quick_window"), "Show quick window");
  EXPECT_EQ(tray_text("en", "nothing"), "");
}

TEST(TrayTexts, StartupLocaleComesFromTheSettingsText) {
  // Surrounding whitespace is ignored. A non-string locale, a missing key, text that is not JSON
  // and a top-level array all fall back to "auto".
  EXPECT_EQ(tray_locale("  {\"locale\": \"en\"}\n"), "en");
  EXPECT_EQ(tray_locale("{\"locale\": \"auto\"}"), "auto");
  EXPECT_EQ(tray_locale("{\"locale\": 3}"), "auto");
  EXPECT_EQ(tray_locale("{}"), "auto");
  EXPECT_EQ(tray_locale("not json"), "auto");
  EXPECT_EQ(tray_locale("[\"en\"]"), "auto");
}

// Records the icon changes; -1 stands for the normal icon.
class RecordingSink : public TrayIconSink {
 public:
  // The index is recorded before the failure decision, so the refused call still counts. With
  // fail_at_ = 3, the fourth call (size 4 > 3) is refused.
  Status show_frame(int index) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(index);
    if (fail_at_ >= 0 && static_cast<int>(shown_.size()) > fail_at_) {
      return make_error("refused");
    }
    return ok_status();
  }
  Status show_normal() override {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.push_back(-1);
    return ok_status();
  }
  std::vector<int> shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }
  // Waits until `pred(shown)` holds or two seconds pass.
  template <typename Pred>
  bool wait_for(Pred pred) {
    // 400 polls of 5 ms each give the two-second limit.
    for (int i = 0; i < 400; ++i) {
      if (pred(shown())) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // -1 means no call is refused.
  int fail_at_ = -1;

 private:
  std::mutex mutex_;
  std::vector<int> shown_;
};

void set_processing(GlobalState& g, const char* value) {
  // The flag is the string "true" or "false" in the shared map, written inside with() so the
  // animation thread reads it consistently.
  g.with([&](StringMap& m) { m["processing"] = value; });
}

// With 2 ms frames, waiting for 35 calls makes the index wrap past 29 at least once. The expected
// sequence is 0..29 repeating, then exactly one -1. The 20 ms pause checks that nothing follows
// the normal icon.
TEST(TrayAnimation, CyclesThroughTheFramesAndEndsWithTheNormalIcon) {
  GlobalState global;
  RecordingSink sink;
  TrayAnimation animation(global, sink, 2ms);
  set_processing(global, "true");
  animation.start();
  ASSERT_TRUE(sink.wait_for([](const auto& s) { return s.size() >= 35; }));
  set_processing(global, "false");
  ASSERT_TRUE(sink.wait_for([](const auto& s) { return !s.empty() && s.back() == -1; }));
  std::this_thread::sleep_for(20ms);
  auto shown = sink.shown();
  ASSERT_EQ(shown.back(), -1);
  shown.pop_back();
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], static_cast<int>(i % 30)) << i;
  EXPECT_EQ(sink.shown().size(), shown.size() + 1) << "nothing after the normal icon";
}

// Turning the flag off and on within one 20 ms frame, then calling start() again, must not run two
// threads. The frames after `before` restart at 0, which shows a new thread, and a single -1
// overall shows the first thread ended without showing the normal icon.
TEST(TrayAnimation, StartWhileAStoppedThreadFinishesItsFrameKeepsOneAnimation) {
  GlobalState global;
  RecordingSink sink;
  TrayAnimation animation(global, sink, 20ms);
  set_processing(global, "true");
  animation.start();
  ASSERT_TRUE(sink.wait_for([](const auto& s) { return s.size() >= 2; }));
  // Off and on again within one frame: the first thread must end without the normal icon.
  set_processing(global, "false");
  set_processing(global, "true");
  size_t before = sink.shown().size();
  animation.start();
  ASSERT_TRUE(sink.wait_for([&](const auto& s) { return s.size() >= before + 4; }));
  set_processing(global, "false");
  ASSERT_TRUE(sink.wait_for([](const auto& s) { return !s.empty() && s.back() == -1; }));
  auto shown = sink.shown();
  std::vector<int> after(shown.begin() + static_cast<long>(before), shown.end() - 1);
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], static_cast<int>(i)) << i;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 1);
}

// After the refused fourth call, 30 ms at 1 ms per frame would bring many more calls if the thread
// went on. Exactly 4 also means no normal icon was shown.
TEST(TrayAnimation, ARefusedIconEndsTheThread) {
  GlobalState global;
  RecordingSink sink;
  sink.fail_at_ = 3;
  TrayAnimation animation(global, sink, 1ms);
  set_processing(global, "true");
  animation.start();
  ASSERT_TRUE(sink.wait_for([](const auto& s) { return s.size() >= 4; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink.shown().size(), 4u);
}

TEST(ChooseFile, PayloadForAPictureNothingForEmptyOrUnreadableFiles) {
  testing::TempDir dir;
  // The length 16 is given explicitly because the literal contains NUL bytes, which would end a
  // plain char* constructor early.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // The space in the file name checks that file_path comes back unchanged.
  auto picture = dir.write("a b.png", png);
  auto payload = choose_file_payload(picture);
  ASSERT_TRUE(payload);
  EXPECT_EQ((*payload)["file_path"], picture.string());
  EXPECT_EQ((*payload)["data_url"].get<std::string>().rfind("data:image/png;base64,", 0), 0u);
  // An empty file, a missing path and a directory all give no payload.
  EXPECT_FALSE(choose_file_payload(dir.write("empty.png", "")));
  EXPECT_FALSE(choose_file_payload(dir.path() / "missing.png"));
  EXPECT_FALSE(choose_file_payload(dir.path()));  // a folder
}

}  // namespace
}  // namespace vextral
