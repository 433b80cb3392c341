/*
 * Tests run_account_startup against a Recorder that fakes the account calls and logs each call as
 * one string, in order. Every test then compares that log with the expected sequence. The
 * sequences show the order: the launch post comes first, with any account write, settings window
 * or message it causes, and the user/check post comes after it, only when a token was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/app/account_startup.h"

namespace vextral {
namespace {

using nlohmann::json;

// Records what the start-up asks for, in order, and answers each request from a table.
struct Recorder {
  // Answered only to "user/launch"; any other path gets check_reply.
  json launch_reply;
  // The default check reply asks for no sign-out, so the check changes nothing unless a test
  // overrides it.
  json check_reply = {{"code", 1}, {"data", {{"logout", false}}}};
  bool launch_fails = false;
  std::vector<std::string> done;

  AccountCalls calls() {
    AccountCalls c;
    c.post = [this](const std::string& path, const json& body) -> Result<json> {
      // dump() is compact, so the log matches kLaunch's `{"source":"startup"}` exactly.
      done.push_back("post " + path + " " + body.dump());
      if (path == "user/launch") {
        // Stands for a network failure, which the start-up only logs.
        if (launch_fails) return make_error("failed to execute API: Network Error: refused");
        return launch_reply;
      }
      return check_reply;
    };
    c.write_account = [this](const json& token, const json& user) {
      // Token and user are dumped as JSON, so a string token appears quoted; signing out writes an
      // empty token and null user, logged as `write "" null`.
      done.push_back("write " + token.dump() + " " + user.dump());
    };
    c.show_settings = [this] { done.push_back("show settings"); };
    c.show_message = [this](const std::string& m) { done.push_back("message " + m); };
    return c;
  }
};

const std::string kLaunch = R"(post user/launch {"source":"startup"})";
const std::string kCheck = "post user/check {}";

TEST(AccountStartup, LaunchRepliesDoWhatTheMainPageWouldDo) {
  struct Case {
    const char* name;
    json reply;
    std::vector<std::string> done;
  };
  // Only relaunch equal to boolean true signs out; "yes" gives just the message. Code 2 shows
  // kSignatureRejectedText instead of msg, a missing msg gives an empty message, and other codes
  // or non-objects add nothing.
  for (const Case& c : {
           Case{"signed in anew",
                {{"code", 1}, {"data", {{"token", "t2"}, {"user", {{"nickname", "Ann"}}}}}},
                {kLaunch, R"(write "t2" {"nickname":"Ann"})", kCheck}},
           Case{"accepted without a token: nothing changes",
                {{"code", 1}, {"data", {}}},
                {kLaunch, kCheck}},
           Case{"refused with relaunch: signed out, settings shown, message",
                {{"code", 3}, {"msg", "请重新登录"}, {"data", {{"relaunch", true}}}},
                {kLaunch, R"(write "" null)", "show settings", "message 请重新登录", kCheck}},
           Case{"refused without relaunch: only the message",
                {{"code", 3}, {"msg", "稍后再试"}, {"data", {{"relaunch", "yes"}}}},
                {kLaunch, "message 稍后再试", kCheck}},
           Case{"refused without a message: an empty one",
                {{"code", 3}},
                {kLaunch, "message ", kCheck}},
           Case{"signature rejected: told",
                {{"code", 2}, {"msg", "x"}},
                {kLaunch, std::string("message ") + kSignatureRejectedText, kCheck}},
           Case{"any other code: only logged", {{"code", 0}, {"msg", "busy"}}, {kLaunch, kCheck}},
           Case{"not an envelope: only logged", json("<html>"), {kLaunch, kCheck}},
       }) {
    Recorder r;
    r.launch_reply = c.reply;
    run_account_startup("t1", r.calls());
    EXPECT_EQ(r.done, c.done) << c.name;
  }
}

// The check follows even a failed launch. Only logout equal to boolean true signs out: the string
// "true", code 2 or a bare string keep the account.
TEST(AccountStartup, TheRecheckSignsOutOnlyWhenTheServiceSaysSoAndNeedsAToken) {
  Recorder r;
  r.launch_fails = true;  // a network failure is only logged
  r.check_reply = {{"code", 1}, {"data", {{"logout", true}}}};
  run_account_startup("t1", r.calls());
  EXPECT_EQ(r.done, (std::vector<std::string>{kLaunch, kCheck, R"(write "" null)"}));

  for (json reply :
       {json{{"code", 1}, {"data", {{"logout", "true"}}}}, json{{"code", 2}}, json("down")}) {
    Recorder kept;
    kept.launch_reply = {{"code", 1}, {"data", {}}};
    kept.check_reply = reply;
    run_account_startup("t1", kept.calls());
    EXPECT_EQ(kept.done, (std::vector<std::string>{kLaunch, kCheck})) << reply.dump();
  }

  Recorder signed_out;
  signed_out.launch_reply = {{"code", 1}, {"data", {}}};
  // With an empty token the launch is still posted but the check is skipped.
  run_account_startup("", signed_out.calls());
  EXPECT_EQ(signed_out.done, std::vector<std::string>{kLaunch});
}

}  // namespace
}  // namespace vextral
