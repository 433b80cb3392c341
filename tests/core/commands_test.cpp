/*
 * Drives handle_command through a fixture that wires an AppContext to a two-thread WorkerPool and
 * a FakeShell, which records each shell call as a string and fails on chosen inputs. Each command
 * gets JSON arguments, and the test blocks on a promise until the command's one reply arrives,
 * whether it comes during the call or later. The tests cover name lookup, the shared flag map,
 * argument type errors, tray animation per busy period, shell results passed through unchanged,
 * event forwarding to host listeners and signature building from device state. A last test uses a
 * default-constructed AppContext with no pool or shell assigned, and checks that a window command
 * still replies, with an error.
 */
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "cmds/command_handler.h"
#include "utils/bridge/shell_hooks.h"
#include "utils/worker_pool.h"

namespace vextral {
namespace {

using json = nlohmann::json;

// Each override appends "kind:arguments" to calls so tests can check order and argument placement;
// show_window fails for any label but "main", and set_capture_shortcut fails for "taken".
struct FakeShell : ShellHooks {
  std::vector<std::string> calls;
  Status show_window(const std::string& label) override {
    calls.push_back("show:" + label);
    if (label != "main") return make_error("window " + label + " not found");
    return ok_status();
  }
  Status show_login_window(const std::string& s, const std::string& v) override {
    calls.push_back("login:" + s + "/" + v);
    return ok_status();
  }
  Status start_tray_animation() override {
    calls.push_back("animate");
    return ok_status();
  }
  Status update_tray_locale(const std::string& l) override {
    calls.push_back("locale:" + l);
    return ok_status();
  }
  Result<std::string> set_capture_shortcut(const std::string& s) override {
    calls.push_back("capture:" + s);
    if (s == "taken") return make_error("HotKey already registered");
    return std::string("set capture shortcut success");
  }
  Result<std::string> set_toggle_window_visible_shortcut(const std::string& l,
                                                         const std::string& s) override {
    calls.push_back("toggle:" + l + "/" + s);
    return std::string("set window visible shortcut success");
  }
};

class Commands : public ::testing::Test {
 protected:
  // pool and shell are declared before app, so they are constructed before, and destroyed after,
  // the context that points at them.
  Commands() {
    app.pool = &pool;
    app.shell = &shell;
  }
  // Calls a command and waits for its one reply.
  Result<json> call(const std::string& name, json args) {
    // The promise lets the test block until the callback fires; a second set_value would throw,
    // and replies counts the calls.
    std::promise<Result<json>> done;
    auto fut = done.get_future();
    int replies = 0;
    handle_command(app, name, args, [&](Result<json> r) {
      ++replies;
      done.set_value(std::move(r));
    });
    auto r = fut.get();
    EXPECT_EQ(replies, 1);
    return r;
  }
  WorkerPool pool{2};
  FakeShell shell;
  AppContext app;
};

TEST_F(Commands, UnknownNamesAndLetterCaseAreNotFound) {
  // Lookup is case-sensitive: G_READ fails although g_read exists, and the message names the
  // command as it was given.
  auto r = call("G_READ", {{"key", "capturing"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "command G_READ not found");
  EXPECT_FALSE(is_command("nope"));
  EXPECT_TRUE(is_command("local_ocr"));
}

TEST_F(Commands, SharedFlagsReadAndWrite) {
  // Flags come back as strings: capturing starts as "false" and capture_mode as "general"; an
  // unknown key reads as null rather than an error, and g_insert answers null.
  EXPECT_EQ(*call("g_read", {{"key", "capturing"}}), "false");
  EXPECT_EQ(*call("g_read", {{"key", "capture_mode"}}), "general");
  EXPECT_TRUE(call("g_read", {{"key", "new"}})->is_null());
  EXPECT_TRUE(call("g_insert", {{"key", "new"}, {"value", "x"}})->is_null());
  EXPECT_EQ(*call("g_read", {{"key", "new"}}), "x");
}

TEST_F(Commands, ArgumentErrorsNameArgumentAndCommand) {
  struct {
    const char* cmd;
    json args;
    const char* arg;
  } cases[] = {
      {"g_read", json::object(), "key"},
      {"g_insert", {{"key", "k"}, {"value", 1}}, "value"},
      {"set_tray_icon", {{"isProcessing", "true"}}, "isProcessing"},
      {"make_signature", {{"json", json::object()}}, "json"},
      {"save_file_b64", {{"file", "/tmp/x"}}, "b64"},
      {"local_ocr", {{"lang", "en"}, {"dataurl", nullptr}}, "dataurl"},
      {"trigger_global", {{"event", "e"}, {"payload", 5}}, "payload"},
      {"show_window", json::array(), "label"},
  };
  for (auto& c : cases) {
    auto r = call(c.cmd, c.args);
    ASSERT_FALSE(r) << c.cmd;
    // The message must quote the argument in backticks and name the command, e.g. `value` and
    // g_insert for a number given where a string is expected.
    EXPECT_NE(r.error().find(std::string("`") + c.arg + "`"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.cmd), std::string::npos) << r.error();
  }
  EXPECT_TRUE(shell.calls.empty());  // no body ran, the tray did not change
}

TEST_F(Commands, TrayAnimationStartsOncePerBusyPeriod) {
  EXPECT_TRUE(call("set_tray_icon", {{"isProcessing", true}}));
  EXPECT_TRUE(call("set_tray_icon", {{"isProcessing", true}}));
  // Two busy calls in a row animate once; only a false in between lets the next true animate
  // again, and the processing flag follows the last value.
  EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "animate"), 1);
  EXPECT_EQ(*call("g_read", {{"key", "processing"}}), "true");
  EXPECT_TRUE(call("set_tray_icon", {{"isProcessing", false}}));
  EXPECT_EQ(*call("g_read", {{"key", "processing"}}), "false");
  EXPECT_TRUE(call("set_tray_icon", {{"isProcessing", true}}));
  EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "animate"), 2);
}

TEST_F(Commands, ShellCommandsPassThroughTheirTexts) {
  EXPECT_TRUE(call("show_window", {{"label", "main"}}));
  auto missing = call("show_window", {{"label", "nowhere"}});
  ASSERT_FALSE(missing);
  // Shell errors and success texts reach the caller word for word.
  EXPECT_EQ(missing.error(), "window nowhere not found");
  EXPECT_EQ(*call("set_capture_shortcut", {{"shortcut", "F5"}}), "set capture shortcut success");
  EXPECT_EQ(call("set_capture_shortcut", {{"shortcut", "taken"}}).error(),
            "HotKey already registered");
  EXPECT_EQ(*call("set_toggle_window_visible_shortcut", {{"label", "quick"}, {"shortcut", "F6"}}),
            "set window visible shortcut success");
  EXPECT_TRUE(call("show_login_window", {{"section", "a"}, {"service", "b"}}));
  EXPECT_TRUE(call("update_tray_locale", {{"locale", "en"}}));
  // Each argument reaches the shell in its own place: swapped or dropped ones show here.
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"show:main", "show:nowhere", "capture:F5", "capture:taken",
                                      "toggle:quick/F6", "login:a/b", "locale:en"}));
}

TEST_F(Commands, TriggerGlobalReachesHostListenersAndEchoesPayload) {
  std::vector<std::string> seen;
  // The listener receives an optional payload; value_or marks a call made without one.
  app.listeners.listen("store://change", [&](const std::optional<std::string>& p) {
    seen.push_back(p.value_or("<none>"));
  });
  std::string payload = R"({"path":"settings.json","key":"serve_local_port","value":9999})";
  // The reply echoes the payload string exactly as given.
  EXPECT_EQ(*call("trigger_global", {{"event", "store://change"}, {"payload", payload}}), payload);
  EXPECT_FALSE(call("trigger_global", {{"event", "store://change"}}));
  EXPECT_EQ(seen, (std::vector<std::string>{payload, "<none>"}));
}

TEST_F(Commands, MakeSignatureUsesDeviceStateAndRejectsNonObjects) {
  // device_id comes from the device map filled through with(); the returned string, parsed back to
  // JSON, must hold it together with the input's own fields and no "secret" key.
  app.device.with([](StringMap& m) { m["device_id"] = "dev-1"; });
  auto r = call("make_signature", {{"json", R"({"token":"t"})"}});
  ASSERT_TRUE(r);
  auto body = json::parse(r->get<std::string>());
  EXPECT_EQ(body["device_id"], "dev-1");
  EXPECT_EQ(body["token"], "t");
  EXPECT_FALSE(body.contains("secret"));
  // A json argument that parses to an array is refused; only objects are accepted.
  EXPECT_FALSE(call("make_signature", {{"json", "[]"}}));
}

TEST(CommandsWithoutShell, WindowCommandsRejectInsteadOfHanging) {
  AppContext app;
  std::optional<Result<json>> got;
  handle_command(app, "show_window", {{"label", "main"}},
                 [&](Result<json> r) { got = std::move(r); });
  // got is filled inside the callback, so this proves the reply was given before handle_command
  // returned rather than left pending.
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

}  // namespace
}  // namespace vextral
