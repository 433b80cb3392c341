/*
 * Tests, without any bus, how settings-page shortcut texts become key-grabber accelerators and
 * portal triggers, how GlobalShortcuts registers and releases them over an in-memory grabber, and
 * how saved settings are registered at start. FakeGrabber writes into a map and vectors that the
 * fixture owns, so a test can fire a grabbed handler by its accelerator. With `defer` set,
 * FakeGrabber queues its answers in `unanswered` to be released in any order. Without `defer` it
 * answers during the call, so the fixture's helpers read the answer right after the call instead
 * of running a main loop.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "utils/app/accelerator.h"
#include "utils/app/global_shortcuts.h"
#include "utils/app/saved_shortcuts.h"

namespace vextral {
namespace {

// Modifiers come out in the fixed order Control, Alt, Shift, Super whatever order they were typed
// in. Meta, Cmd and Super all map to Super, and CommandOrControl maps to Control. Letters are
// lowercased, punctuation becomes its key name and the Arrow prefix is dropped; for example
// "Meta+Control+Alt+Shift+Z" gives "<Control><Alt><Shift><Super>z".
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

// Each error must contain the reason and begin with the quoted text; `rfind(prefix, 0) == 0` is a
// starts-with check. A lone function key is accepted, but a lone letter like "A" needs a modifier.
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
    // The prefix holds even for the empty text, giving `invalid shortcut ""`.
    EXPECT_EQ(accel.error().rfind(std::string("invalid shortcut \"") + c.text + "\"", 0), 0u);
  }
}

// Triggers list LOGO first, then CTRL, ALT and SHIFT joined by "+", with the key as in the
// accelerator; for example "Meta+Control+Alt+Shift+Z" gives "LOGO+CTRL+ALT+SHIFT+z".
TEST(Accelerator, PortalTriggersFollowTheXdgShortcutSyntax) {
  struct Case {
    const char* text;
    const char* trigger;
  };
  for (const Case& c : {
           Case{"Super + Shift + A", "LOGO+SHIFT+a"},
           Case{"Control + Alt + 1", "CTRL+ALT+1"},
           Case{"F5", "F5"},
           Case{"Meta+Control+Alt+Shift+Z", "LOGO+CTRL+ALT+SHIFT+z"},
           Case{"Cmd + ,", "LOGO+comma"},
           Case{"CommandOrControl + PageUp", "CTRL+Page_Up"},
           Case{"Alt + ArrowLeft", "ALT+Left"},
       }) {
    auto accel = to_accelerator(c.text);
    ASSERT_TRUE(accel) << c.text;
    EXPECT_EQ(to_portal_trigger(*accel), c.trigger) << c.text;
  }
}

// Grabs into a map; Control+T belongs to another program and Control+N stands for a desktop that
// grants no keys. With `defer` the answers wait in `unanswered`, as the portal's do while the user
// decides.
class FakeGrabber : public KeyGrabber {
 public:
  // Holds references to the fixture's containers, so the fixture must outlive the grabber;
  // declaring them before `shortcuts` ensures they are built first.
  explicit FakeGrabber(std::map<std::string, std::function<void()>>& grabbed, bool& defer,
                       std::vector<std::function<void()>>& unanswered)
      : grabbed_(grabbed), defer_(defer), unanswered_(unanswered) {}
  void grab(const std::string& accel, const std::string&, std::function<void()> handler,
            GrabDone done) override {
    // "<Control>t" fails with a message of its own; "<Control>n" fails with exactly the no-grabber
    // text, standing for a desktop that grants no keys.
    if (accel == "<Control>t") return done(make_error("another program holds it"));
    if (accel == "<Control>n") return done(make_error(kNoGrabberText));
    // The handler is stored before answering, so a deferred grab is already in `grabbed` while its
    // answer waits.
    grabbed_[accel] = std::move(handler);
    if (!defer_) return done(ok_status());
    // `done` is captured by value so the queued answer can run after grab returns.
    unanswered_.push_back([done] { done(ok_status()); });
  }
  // Erasing a key that is not held does nothing, so releasing twice is harmless here.
  void release(const std::string& accel) override { grabbed_.erase(accel); }

 private:
  std::map<std::string, std::function<void()>>& grabbed_;
  bool& defer_;
  std::vector<std::function<void()>>& unanswered_;
};

struct ShortcutsFixture : ::testing::Test {
  std::map<std::string, std::function<void()>> grabbed;
  bool defer = false;
  std::vector<std::function<void()>> unanswered;
  int captures = 0;
  std::vector<std::string> toggled;
  GlobalShortcuts shortcuts{
      std::make_unique<FakeGrabber>(grabbed, defer, unanswered),
      ShortcutActions{[this] { ++captures; },
                      [this](const std::string& l) { toggled.push_back(l); }}};

  // The answer so far; "no answer" while the grabber has not answered.
  std::shared_ptr<std::optional<Result<std::string>>> start_capture(const std::string& text) {
    // Shared ownership lets a deferred answer still write somewhere alive after this call returns;
    // the test checks it later.
    auto answer = std::make_shared<std::optional<Result<std::string>>>();
    shortcuts.set_capture_shortcut(text, [answer](Result<std::string> r) { *answer = r; });
    return answer;
  }
  Result<std::string> capture(const std::string& text) {
    auto answer = start_capture(text);
    // Only meaningful when not deferred: a deferred grab leaves the optional empty and yields "no
    // answer".
    if (!*answer) return make_error("no answer");
    return **answer;
  }
  Result<std::string> toggle(const std::string& label, const std::string& text) {
    std::optional<Result<std::string>> answer;
    shortcuts.set_toggle_window_visible_shortcut(label, text,
                                                 [&](Result<std::string> r) { answer = r; });
    if (!answer) return make_error("no answer");
    return *answer;
  }
};

// The same keys count as one registration however they are spelled, and even when the second
// registration would run a different action.
TEST_F(ShortcutsFixture, SecondRegistrationOfTheSameShortcutIsRejectedAndTheFirstStillWorks) {
  auto first = capture("Super + Shift + A");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "set capture shortcut success");
  // The same shortcut written differently is the same registration.
  for (const char* again : {"Super + Shift + A", "Shift+Super+a"}) {
    auto second = capture(again);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::string("shortcut \"") + again + "\" is already registered");
  }
  EXPECT_FALSE(toggle("quick", "Super + Shift + A"));
  // Only one grab reached the grabber, so the refused attempts never touched it.
  ASSERT_EQ(grabbed.size(), 1u);
  grabbed.at("<Shift><Super>a")();
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(toggled.empty());
}

TEST_F(ShortcutsFixture, ToggleShortcutCarriesItsLabel) {
  auto result = toggle("quick", "Control + Alt + Q");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "set window visible shortcut success");
  grabbed.at("<Control><Alt>q")();
  EXPECT_EQ(toggled, std::vector<std::string>{"quick"});
}

TEST_F(ShortcutsFixture, ReleaseFreesTheShortcutForANewRegistration) {
  ASSERT_TRUE(capture("F5"));
  EXPECT_TRUE(shortcuts.is_registered("F5"));
  // The key must be released from the grabber too, which `grabbed` being empty shows.
  EXPECT_TRUE(shortcuts.unregister("F5"));
  EXPECT_FALSE(shortcuts.is_registered("F5"));
  EXPECT_TRUE(grabbed.empty());
  EXPECT_TRUE(capture("F5"));
  // Releasing unknown or unreadable shortcuts succeeds.
  EXPECT_TRUE(shortcuts.unregister("F6"));
  EXPECT_TRUE(shortcuts.unregister("nonsense + +"));
}

TEST_F(ShortcutsFixture, GrabberAndParseRefusalsRejectAndLeaveEarlierRegistrations) {
  ASSERT_TRUE(capture("F5"));
  auto taken = capture("Control + T");
  ASSERT_FALSE(taken);
  // A grabber refusal is wrapped as `could not be registered: ` plus the grabber's message.
  EXPECT_EQ(taken.error(),
            "shortcut \"Control + T\" could not be registered: another program holds it");
  EXPECT_FALSE(shortcuts.is_registered("Control + T"));
  // A desktop that grants no keys at all: its guidance is the whole text.
  auto none = capture("Control + N");
  ASSERT_FALSE(none);
  // The no-grabber text is passed through whole, not wrapped.
  EXPECT_EQ(none.error(), kNoGrabberText);
  EXPECT_FALSE(shortcuts.is_registered("Control + N"));
  auto bad = capture("Control + Nope");
  ASSERT_FALSE(bad);
  // A parse failure is reported before any grab is tried, with the same `invalid shortcut` form
  // that to_accelerator produces.
  EXPECT_EQ(bad.error(), "invalid shortcut \"Control + Nope\": unknown key \"Nope\"");
  EXPECT_TRUE(shortcuts.is_registered("F5"));
}

TEST_F(ShortcutsFixture, AShortcutReleasedBeforeTheGrabberAnsweredIsNotReportedAsRegistered) {
  defer = true;
  auto released = start_capture("F5");
  EXPECT_FALSE(*released);
  // The key counts as registered from the moment it is asked for, before the grabber answers.
  EXPECT_TRUE(shortcuts.is_registered("F5"));
  ASSERT_TRUE(shortcuts.unregister("F5"));
  // Registered anew while the first answer is still out: the late answer is not this one's.
  auto again = start_capture("F5");
  ASSERT_EQ(unanswered.size(), 2u);
  // The first queued answer belongs to the released registration, so its callback is told of the
  // release instead of success, while the newer registration still waits.
  unanswered[0]();
  ASSERT_TRUE(*released);
  ASSERT_FALSE(**released);
  EXPECT_EQ((*released)->error(), "shortcut \"F5\" was released before the desktop confirmed it");
  EXPECT_FALSE(*again);
  // The second answer completes the new registration.
  unanswered[1]();
  ASSERT_TRUE(*again);
  EXPECT_TRUE(**again);
  EXPECT_TRUE(shortcuts.is_registered("F5"));
}

// The host registers the saved shortcuts at start, before any page is loaded.
TEST_F(ShortcutsFixture, SavedShortcutsAreRegisteredFromTheSettings) {
  // The capture value has spaces around it, which must be trimmed before parsing; the key with the
  // "quick" suffix registers a toggle that reports "quick".
  nlohmann::json saved = {{"shortcuts_capture", " Control + Alt + 1 "},
                          {"shortcuts_toggle_quick", "Alt + Q"}};
  // Missing keys come back as a JSON null.
  auto setting = [&](const std::string& key) { return saved.value(key, nlohmann::json()); };
  register_saved_shortcuts(shortcuts, setting);
  ASSERT_EQ(grabbed.size(), 2u);
  grabbed.at("<Control><Alt>1")();
  grabbed.at("<Alt>q")();
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(toggled, std::vector<std::string>{"quick"});
  // What the settings page would register later is already held.
  EXPECT_FALSE(capture("Control + Alt + 1"));
  EXPECT_EQ(grabbed.size(), 2u);
}

// Missing keys, blank strings, non-string values, a grabber refusal and a parse failure each leave
// the other saved shortcut registered. `held` is in map order, so the expected lists are sorted.
TEST(SavedShortcuts, EmptyOrRefusedOnesLeaveTheOtherRegistered) {
  struct Case {
    nlohmann::json saved;
    std::vector<std::string> grabbed;
  };
  for (const Case& c : {
           Case{nlohmann::json::object(), {}},
           Case{{{"shortcuts_capture", ""}, {"shortcuts_toggle_quick", "  "}}, {}},
           Case{{{"shortcuts_capture", 5}, {"shortcuts_toggle_quick", nullptr}}, {}},
           Case{{{"shortcuts_capture", "Control + T"}, {"shortcuts_toggle_quick", "F5"}}, {"F5"}},
           Case{{{"shortcuts_capture", "F6"}, {"shortcuts_toggle_quick", "Control + Nope"}},
                {"F6"}},
       }) {
    std::map<std::string, std::function<void()>> grabbed;
    bool defer = false;
    std::vector<std::function<void()>> unanswered;
    // Empty actions are enough because no handler is fired here.
    GlobalShortcuts shortcuts(std::make_unique<FakeGrabber>(grabbed, defer, unanswered), {});
    register_saved_shortcuts(
        shortcuts, [&](const std::string& key) { return c.saved.value(key, nlohmann::json()); });
    std::vector<std::string> held;
    for (auto& [accel, handler] : grabbed) held.push_back(accel);
    EXPECT_EQ(held, c.grabbed) << c.saved.dump();
  }
}

TEST(GlobalShortcuts, WithoutAGrabberTheRejectionNamesTheCommandToBind) {
  // With no grabber, each registration is refused during the call, as the size check right after
  // shows.
  GlobalShortcuts shortcuts(nullptr, {});
  std::vector<Result<std::string>> answers;
  auto keep = [&](Result<std::string> r) { answers.push_back(r); };
  shortcuts.set_capture_shortcut("Super + Shift + A", keep);
  shortcuts.set_toggle_window_visible_shortcut("quick", "F5", keep);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kNoGrabberText);
  }
  // The capture refusal names the command-line option a user can bind in their desktop instead.
  EXPECT_NE(answers[0].error().find("vextral-desktop --capture"), std::string::npos);
}

}  // namespace
}  // namespace vextral
