#include <gtest/gtest.h>

#include <map>

#include "utils/app/accelerator.h"
#include "utils/app/global_shortcuts.h"

namespace vextral {
namespace {

TEST(Accelerator, SettingsPageTextsBecomeKeyGrabberAccelerators) {
  struct Case {
    const char* text;
    const char* accel;
  };
  for (const Case& c : {
           Case{"Super + Shift + A", "<Shift><Super>a"},
           Case{"Control + Alt + 1", "<Control><Alt>1"},
           Case{"F5", "F5"},
           Case{"F12", "F12"},
           Case{"Meta+Control+Alt+Shift+Z", "<Control><Alt><Shift><Super>z"},
           Case{"Cmd + ,", "<Super>comma"},
           Case{"control + .", "<Control>period"},
           Case{"Ctrl + /", "<Control>slash"},
           Case{"Alt + '", "<Alt>apostrophe"},
           Case{"Shift + ;", "<Shift>semicolon"},
           Case{"Alt + [", "<Alt>bracketleft"},
           Case{"Alt + ]", "<Alt>bracketright"},
           Case{"Control + -", "<Control>minus"},
           Case{"Control + =", "<Control>equal"},
           Case{"Super + ArrowLeft", "<Super>Left"},
           Case{"Super + ArrowDown", "<Super>Down"},
           Case{"Control + Backspace", "<Control>BackSpace"},
           Case{"Shift + F1", "<Shift>F1"},
           Case{"CommandOrControl + PageUp", "<Control>Page_Up"},
       }) {
    auto accel = to_accelerator(c.text);
    ASSERT_TRUE(accel) << c.text << ": " << accel.error();
    EXPECT_EQ(*accel, c.accel) << c.text;
  }
}

TEST(Accelerator, RejectsTextsNoKeyGrabberCouldHonour) {
  struct Case {
    const char* text;
    const char* why;
  };
  for (const Case& c : {
           Case{"", "empty key name"},
           Case{"Control +", "empty key name"},
           Case{"Control + Shift", "a key is missing"},
           Case{"A", "needs a modifier"},
           Case{"Control + A + B", "only one key"},
           Case{"Control + Foo", "unknown key \"Foo\""},
           Case{"Control + F25", "unknown key"},
           Case{"Control + F0", "unknown key"},
       }) {
    auto accel = to_accelerator(c.text);
    ASSERT_FALSE(accel) << c.text;
    EXPECT_NE(accel.error().find(c.why), std::string::npos) << c.text << ": " << accel.error();
    EXPECT_EQ(accel.error().rfind(std::string("invalid shortcut \"") + c.text + "\"", 0), 0u);
  }
}

// Grabs into a map; keys in `taken` belong to another program.
class FakeGrabber : public KeyGrabber {
 public:
  explicit FakeGrabber(std::map<std::string, std::function<void()>>& grabbed) : grabbed_(grabbed) {}
  Status grab(const std::string& accel, std::function<void()> handler) override {
    if (accel == "<Control>t") return make_error("another program holds it");
    grabbed_[accel] = std::move(handler);
    return ok_status();
  }
  void release(const std::string& accel) override { grabbed_.erase(accel); }

 private:
  std::map<std::string, std::function<void()>>& grabbed_;
};

struct ShortcutsFixture : ::testing::Test {
  std::map<std::string, std::function<void()>> grabbed;
  int captures = 0;
  std::vector<std::string> toggled;
  GlobalShortcuts shortcuts{
      std::make_unique<FakeGrabber>(grabbed),
      ShortcutActions{[this] { ++captures; },
                      [this](const std::string& l) { toggled.push_back(l); }}};
};

TEST_F(ShortcutsFixture, SecondRegistrationOfTheSameShortcutIsRejectedAndTheFirstStillWorks) {
  auto first = shortcuts.set_capture_shortcut("Super + Shift + A");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "set capture shortcut success");
  // The same shortcut written differently is the same registration.
  for (const char* again : {"Super + Shift + A", "Shift+Super+a"}) {
    auto second = shortcuts.set_capture_shortcut(again);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::string("shortcut \"") + again + "\" is already registered");
  }
  auto toggle = shortcuts.set_toggle_window_visible_shortcut("quick", "Super + Shift + A");
  EXPECT_FALSE(toggle);
  ASSERT_EQ(grabbed.size(), 1u);
  grabbed.at("<Shift><Super>a")();
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(toggled.empty());
}

TEST_F(ShortcutsFixture, ToggleShortcutCarriesItsLabel) {
  auto result = shortcuts.set_toggle_window_visible_shortcut("quick", "Control + Alt + Q");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "set window visible shortcut success");
  grabbed.at("<Control><Alt>q")();
  EXPECT_EQ(toggled, std::vector<std::string>{"quick"});
}

TEST_F(ShortcutsFixture, ReleaseFreesTheShortcutForANewRegistration) {
  ASSERT_TRUE(shortcuts.set_capture_shortcut("F5"));
  EXPECT_TRUE(shortcuts.is_registered("F5"));
  EXPECT_TRUE(shortcuts.unregister("F5"));
  EXPECT_FALSE(shortcuts.is_registered("F5"));
  EXPECT_TRUE(grabbed.empty());
  EXPECT_TRUE(shortcuts.set_capture_shortcut("F5"));
  // Releasing unknown or unreadable shortcuts succeeds.
  EXPECT_TRUE(shortcuts.unregister("F6"));
  EXPECT_TRUE(shortcuts.unregister("nonsense + +"));
}

TEST_F(ShortcutsFixture, GrabberAndParseRefusalsRejectAndLeaveEarlierRegistrations) {
  ASSERT_TRUE(shortcuts.set_capture_shortcut("F5"));
  auto taken = shortcuts.set_capture_shortcut("Control + T");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(),
            "shortcut \"Control + T\" could not be registered: another program holds it");
  EXPECT_FALSE(shortcuts.is_registered("Control + T"));
  auto bad = shortcuts.set_capture_shortcut("Control + Nope");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid shortcut \"Control + Nope\": unknown key \"Nope\"");
  EXPECT_TRUE(shortcuts.is_registered("F5"));
}

TEST(GlobalShortcuts, WithoutAGrabberTheRejectionNamesTheCommandToBind) {
  GlobalShortcuts shortcuts(nullptr, {});
  auto result = shortcuts.set_capture_shortcut("Super + Shift + A");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kNoGrabberText);
  EXPECT_NE(result.error().find("vextral-desktop --capture"), std::string::npos);
  EXPECT_FALSE(shortcuts.set_toggle_window_visible_shortcut("quick", "F5"));
}

}  // namespace
}  // namespace vextral
