/*
 * Exercises the global shortcut table end to end over the desktop portal. Each test starts a
 * private session bus, puts the fake portal on it, and builds a GlobalShortcuts over the portal
 * key grabber aimed at that bus. Registrations answer through a callback, so the helpers store the
 * answer in an optional and turn the default main context until it is filled. Activations are
 * posted through the fake portal and awaited the same way. The fixture counts capture actions and
 * records toggle labels, and the tests compare them with the binds and closed sessions or requests
 * that the fake portal records.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "fake_portal.h"
#include "utils/app/global_shortcuts.h"
#include "utils/app/main_loop_shortcuts.h"
#include "utils/app/portal_key_grabber.h"
#include "utils/facilities/main_thread.h"

namespace vextral {
namespace {

using testing::FakePortal;

// Runs the main context until `done` holds or five seconds pass.
bool run_until(const std::function<bool()>& done) {
  // The deadline is checked before each round, so `done` gets a last look only while time remains;
  // a timeout returns false and the caller's ASSERT reports it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A non-blocking iteration returns FALSE when nothing was dispatched; the 1 ms sleep keeps an
    // idle wait from spinning a core while the bus is quiet.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

// A private session bus per test (GIO's test bus: a dbus-daemon without activatable services),
// the fake portal on it, and the shortcut table over the portal grabber.
struct PortalShortcuts : ::testing::Test {
  // Owned by the fixture: made in SetUp and taken down and unreferenced in TearDown.
  GTestDBus* dbus = nullptr;
  // Copied into a std::string so the address outlives any later use of the GTestDBus accessor;
  // both the portal and the grabber connect by it.
  std::string address;
  std::unique_ptr<FakePortal> portal;
  std::unique_ptr<GlobalShortcuts> shortcuts;
  // Bumped by the capture action, so each activation of a capture shortcut adds exactly one.
  int captures = 0;
  // Each activated toggle shortcut appends its label, so order and count of activations can be
  // checked.
  std::vector<std::string> toggled;

  void SetUp() override {
    // G_TEST_DBUS_NONE starts a plain bus; nothing on it answers until a test starts the fake
    // portal.
    dbus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus);
    address = g_test_dbus_get_bus_address(dbus);
  }
  void TearDown() override {
    // The grabber and the portal both hold connections to the test bus, so they go before the bus
    // is taken down.
    shortcuts.reset();
    portal.reset();
    g_test_dbus_down(dbus);
    g_object_unref(dbus);
  }

  // With `with_shortcuts` false the portal lacks the GlobalShortcuts interface; EXPECT rather than
  // ASSERT lets the reference be returned even when the connection failed.
  FakePortal& start_portal(bool with_shortcuts = true) {
    portal = std::make_unique<FakePortal>(address, with_shortcuts);
    EXPECT_TRUE(portal->connected());
    return *portal;
  }
  // The default 120 s answer timeout never fires in a normal test; the time-out test passes 1 s to
  // see an unanswered request given up.
  void start_shortcuts(std::chrono::seconds answer_timeout = std::chrono::seconds(120)) {
    shortcuts = std::make_unique<GlobalShortcuts>(
        make_portal_key_grabber({address, answer_timeout}),
        ShortcutActions{[this] { ++captures; },
                        [this](const std::string& l) { toggled.push_back(l); }});
  }

  // Two bindings: F5 alone, then F5 and F6 on a second session.
  void bind_f5_capture_and_f6_toggle() {
    // ASSERTs here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test too.
    start_portal();
    start_shortcuts();
    ASSERT_TRUE(capture_shortcut("F5"));
    ASSERT_TRUE(toggle_shortcut("F6"));
    ASSERT_EQ(portal->binds.size(), 2u);
  }
  // The id the host gave the shortcut with `trigger` in the `n`th binding.
  std::string id_of(std::size_t n, const std::string& trigger) {
    // Ids are chosen by the host, so tests look them up by trigger instead of assuming them; `at`
    // throws on a binding index that does not exist.
    for (const auto& s : portal->binds.at(n).shortcuts) {
      if (s.trigger == trigger) return s.id;
    }
    ADD_FAILURE() << "no " << trigger << " in binding " << n;
    return {};
  }
  // Turns the main context until the callback has stored an answer; if five seconds pass, yields a
  // "no answer" error instead.
  Result<std::string> wait_for(const std::optional<Result<std::string>>& answer) {
    if (!run_until([&] { return answer.has_value(); })) return make_error("no answer");
    return *answer;
  }
  Result<std::string> capture_shortcut(const std::string& text) {
    std::optional<Result<std::string>> answer;
    // The callback writes into the local `answer`, so the wait must happen before this function
    // returns.
    shortcuts->set_capture_shortcut(text, [&](Result<std::string> r) { answer = std::move(r); });
    return wait_for(answer);
  }
  Result<std::string> toggle_shortcut(const std::string& text) {
    std::optional<Result<std::string>> answer;
    shortcuts->set_toggle_window_visible_shortcut(
        "quick", text, [&](Result<std::string> r) { answer = std::move(r); });
    return wait_for(answer);
  }
};

// "Super + Shift + A" must reach the portal as "LOGO+SHIFT+a", with a non-empty description, and
// one binding holds one shortcut.
TEST_F(PortalShortcuts, BindsConvertedTriggersAndRunsTheActionOfAnActivatedShortcut) {
  start_portal();
  start_shortcuts();
  auto capture = capture_shortcut("Super + Shift + A");
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(*capture, "set capture shortcut success");
  ASSERT_EQ(portal->binds.size(), 1u);
  ASSERT_EQ(portal->binds[0].shortcuts.size(), 1u);
  const auto& bound = portal->binds[0].shortcuts[0];
  EXPECT_EQ(bound.trigger, "LOGO+SHIFT+a");
  EXPECT_FALSE(bound.description.empty());

  // Posts the Activated signal for that session and id; the action runs only once the main context
  // dispatches it.
  portal->activate(portal->binds[0].session, bound.id);
  ASSERT_TRUE(run_until([&] { return captures == 1; }));

  // A second shortcut: the whole set is bound on a new session, the old one is closed.
  auto toggle = toggle_shortcut("Control + Alt + 1");
  ASSERT_TRUE(toggle) << toggle.error();
  EXPECT_EQ(*toggle, "set window visible shortcut success");
  ASSERT_EQ(portal->binds.size(), 2u);
  const auto& second = portal->binds[1];
  EXPECT_NE(second.session, portal->binds[0].session);
  ASSERT_EQ(second.shortcuts.size(), 2u);
  std::map<std::string, std::string> triggers;
  for (const auto& s : second.shortcuts) triggers[s.trigger] = s.id;
  ASSERT_EQ(triggers.count("CTRL+ALT+1"), 1u);
  ASSERT_EQ(triggers.count("LOGO+SHIFT+a"), 1u);
  // Closing the replaced session is asynchronous, so the test waits for it instead of checking at
  // once.
  ASSERT_TRUE(run_until([&] { return portal->closed.size() == 1; }));
  EXPECT_EQ(portal->closed[0], portal->binds[0].session);

  portal->activate(second.session, triggers["CTRL+ALT+1"]);
  ASSERT_TRUE(run_until([&] { return toggled.size() == 1; }));
  EXPECT_EQ(toggled[0], "quick");
  portal->activate(second.session, triggers["LOGO+SHIFT+a"]);
  ASSERT_TRUE(run_until([&] { return captures == 2; }));
}

// Only an activation from the portal's own connection, on the current session, with a bound id may
// run an action.
TEST_F(PortalShortcuts, OnlyTheLiveSessionOfThePortalItselfRunsActions) {
  ASSERT_NO_FATAL_FAILURE(bind_f5_capture_and_f6_toggle());
  const std::string old_session = portal->binds[0].session;
  const std::string live = portal->binds[1].session;
  // A second connection to the same bus, so its signals carry a different sender than the
  // portal's.
  GDBusConnection* other = testing::connect_to_bus(address);
  ASSERT_NE(other, nullptr);
  portal->activate(live, id_of(1, "F5"), other);  // another peer posing as the portal
  portal->activate(old_session, id_of(0, "F5"));  // a session replaced by the second binding
  portal->activate(live, "F7");                   // an id we never bound
  g_object_unref(other);
  // Arrives after the three above: once it has run, they have been handled.
  portal->activate(live, id_of(1, "F6"));
  ASSERT_TRUE(run_until([&] { return toggled.size() == 1; }));
  // Zero captures shows that none of the three stray activations ran the F5 action.
  EXPECT_EQ(captures, 0);
  portal->activate(live, id_of(1, "F5"));
  EXPECT_TRUE(run_until([&] { return captures == 1; }));
}

// Unregistering answers at once, while rebinding the remaining keys and closing the old session
// happen later on the bus.
TEST_F(PortalShortcuts, ReleasingRebindsTheRestAndSilencesTheReleasedKeyAtOnce) {
  ASSERT_NO_FATAL_FAILURE(bind_f5_capture_and_f6_toggle());
  const std::string both = portal->binds[1].session;
  ASSERT_TRUE(shortcuts->unregister("F5"));
  EXPECT_FALSE(shortcuts->is_registered("F5"));
  // Until the portal has let go, a press of the released key arrives and must do nothing.
  portal->activate(both, id_of(1, "F5"));
  // The third binding must carry only F6, so F5 is no longer asked of the portal.
  ASSERT_TRUE(run_until([&] { return portal->binds.size() == 3; }));
  ASSERT_EQ(portal->binds[2].shortcuts.size(), 1u);
  EXPECT_EQ(portal->binds[2].shortcuts[0].trigger, "F6");
  ASSERT_TRUE(run_until(
      [&] { return std::count(portal->closed.begin(), portal->closed.end(), both) == 1; }));
  portal->activate(portal->binds[2].session, portal->binds[2].shortcuts[0].id);
  ASSERT_TRUE(run_until([&] { return toggled.size() == 1; }));
  EXPECT_EQ(captures, 0);

  // The last release closes the session without binding anything.
  const std::string last = portal->binds[2].session;
  // With no shortcut left, the live session is closed and no fourth binding is made, as the later
  // size check of 3 shows.
  ASSERT_TRUE(shortcuts->unregister("F6"));
  ASSERT_TRUE(run_until(
      [&] { return std::count(portal->closed.begin(), portal->closed.end(), last) == 1; }));
  EXPECT_EQ(portal->binds.size(), 3u);
  // And the key can be registered again.
  ASSERT_TRUE(capture_shortcut("F5"));
}

// Cancelled and declined answers are both reported with the text telling the user to bind the key
// themselves, and the existing F5 stays usable.
TEST_F(PortalShortcuts, ADecliningPortalRejectsWithTheBindItYourselfTextAndKeepsEarlierShortcuts) {
  start_portal();
  start_shortcuts();
  ASSERT_TRUE(capture_shortcut("F5"));
  std::string live = portal->binds[0].session;
  // `closed` is cleared after each pass so the next pass's wait sees only its own close.
  for (auto answer : {FakePortal::Answer::cancelled, FakePortal::Answer::declined}) {
    portal->answer = answer;
    auto refused = toggle_shortcut("Control + Alt + Q");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kNoGrabberText);
    EXPECT_FALSE(shortcuts->is_registered("Control + Alt + Q"));
    // The session made for the declined set is closed; the live one is not.
    ASSERT_TRUE(run_until([&] { return portal->closed.size() >= 1; }));
    EXPECT_EQ(portal->closed.back(), portal->binds.back().session);
    portal->closed.clear();
  }
  // Bound, but without the new key: that one is refused alike.
  portal->answer = FakePortal::Answer::bind;
  // `withhold` makes the portal bind the set but leave out that trigger, so the answer is a bind
  // that lacks the key asked for.
  portal->withhold = {"CTRL+ALT+q"};
  auto withheld = toggle_shortcut("Control + Alt + Q");
  ASSERT_FALSE(withheld);
  EXPECT_EQ(withheld.error(), kNoGrabberText);
  EXPECT_FALSE(shortcuts->is_registered("Control + Alt + Q"));
  // The withheld bind still carries F5 and is the live session, so F5 activates through it.
  live = portal->binds.back().session;
  portal->activate(live, id_of(portal->binds.size() - 1, "F5"));
  ASSERT_TRUE(run_until([&] { return captures == 1; }));
  EXPECT_TRUE(shortcuts->is_registered("F5"));
}

TEST_F(PortalShortcuts, WithoutTheInterfaceEveryRegistrationRejectsWithTheBindItYourselfText) {
  // The first pass runs with no portal on the bus at all, the second with a portal lacking the
  // interface; resetting `shortcuts` at the end lets each pass start a fresh table.
  for (bool portal_without_interface : {false, true}) {
    SCOPED_TRACE(portal_without_interface ? "portal without GlobalShortcuts" : "no portal");
    if (portal_without_interface) start_portal(false);
    start_shortcuts();
    for (const char* text : {"Super + Shift + A", "F5"}) {
      auto result = capture_shortcut(text);
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), kNoGrabberText);
      EXPECT_FALSE(shortcuts->is_registered(text));
    }
    shortcuts.reset();
  }
}

TEST_F(PortalShortcuts, TheSameShortcutTwiceIsRejectedWhilePendingAndOnceBound) {
  start_portal();
  // `hold` keeps the bind request unanswered until `answer_held` replies, so the first
  // registration stays pending.
  portal->answer = FakePortal::Answer::hold;
  start_shortcuts();
  std::optional<Result<std::string>> first;
  shortcuts->set_capture_shortcut("Super + Shift + A",
                                  [&](Result<std::string> r) { first = std::move(r); });
  ASSERT_TRUE(run_until([&] { return portal->holding(); }));
  // A different spelling of the same keys counts as the same shortcut and is refused while the
  // first is still pending.
  auto pending = toggle_shortcut("Shift + Super + a");
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(), "shortcut \"Shift + Super + a\" is already registered");
  portal->answer_held(0);
  ASSERT_TRUE(wait_for(first));
  auto again = capture_shortcut("Super + Shift + A");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "shortcut \"Super + Shift + A\" is already registered");
  // One bind shows that neither refusal reached the portal.
  EXPECT_EQ(portal->binds.size(), 1u);
  portal->activate(portal->binds[0].session, portal->binds[0].shortcuts[0].id);
  ASSERT_TRUE(run_until([&] { return captures == 1; }));
  EXPECT_TRUE(toggled.empty());
}

TEST_F(PortalShortcuts, AnUnansweredRequestIsClosedAfterTheTimeOutAndLaterOnesStillGoThrough) {
  start_portal();
  portal->answer = FakePortal::Answer::hold;
  // A 1 s answer timeout makes the held request give up well within run_until's five seconds.
  start_shortcuts(std::chrono::seconds(1));
  auto unanswered = capture_shortcut("F5");
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error(), kNoGrabberText);
  ASSERT_TRUE(run_until([&] { return portal->closed.size() == 2; }));  // the request, the session
  portal->answer = FakePortal::Answer::bind;
  EXPECT_TRUE(capture_shortcut("F5"));
}

// Commands run on pool threads: they wait a bounded time for the portal, never the main loop.
TEST_F(PortalShortcuts, CommandsAnswerWhenThePortalDoesAndStopWaitingForAnOpenDialog) {
  // Records this thread as the main one; MainLoopShortcuts' commands are then run on another
  // thread and wait for the main context to act for them.
  mark_main_thread();
  start_portal();
  start_shortcuts();
  // Each command waits at most 300 ms for the portal's answer before returning.
  MainLoopShortcuts commands(std::move(shortcuts), std::chrono::milliseconds(300));
  // Runs the command on its own thread while this thread turns the main context it depends on; the
  // join waits for the command even if run_until timed out.
  auto on_worker = [&](std::function<Result<std::string>()> command) {
    std::optional<Result<std::string>> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      result = command();
      done = true;
    });
    run_until([&] { return done.load(); });
    worker.join();
    return *result;
  };
  auto quick = on_worker([&] { return commands.set_capture_shortcut("F5"); });
  ASSERT_TRUE(quick) << quick.error();
  EXPECT_EQ(*quick, "set capture shortcut success");

  portal->answer = FakePortal::Answer::hold;
  // With the portal holding, the command stops waiting after 300 ms and reports that the desktop
  // is still asking the user.
  auto open = on_worker([&] { return commands.set_toggle_window_visible_shortcut("quick", "F6"); });
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error(), kAwaitingDesktopText);
  EXPECT_TRUE(commands.is_registered("F6"));  // the text stays taken while the user decides
  // The user confirms later: the shortcut works.
  ASSERT_TRUE(run_until([&] { return portal->holding(); }));
  // Answering the held request completes the pending registration, so its binding is the last one.
  portal->answer_held(0);
  portal->activate(portal->binds.back().session, id_of(portal->binds.size() - 1, "F6"));
  ASSERT_TRUE(run_until([&] { return toggled.size() == 1; }));
  EXPECT_TRUE(commands.is_registered("F6"));
}

}  // namespace
}  // namespace vextral
