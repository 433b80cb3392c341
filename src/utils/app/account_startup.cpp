/*
 * Runs the account start-up against the cloud service through the callbacks in AccountCalls, and
 * signs the requests those callbacks send. run_account_startup first posts "user/launch". If a
 * token was stored, it then posts one "user/check". Both replies pass through envelope, which
 * turns a failed request, a non-object reply or code 2 into a Refusal. A launch with code 1 stores
 * the new token, and code 3 may sign out and open the settings. post_to_cloud adds the token,
 * signs the body and returns the reply's data for a 2xx status.
 */
#include "utils/app/account_startup.h"

#include <spdlog/spdlog.h>

#include <optional>

#include "build_config.h"
#include "utils/device/signature.h"
#include "utils/facilities/http_fetch.h"

namespace vextral {

namespace {

using nlohmann::json;

// Why a reply is refused, and whether the user is told.
struct Refusal {
  std::string text;
  bool shown = false;
};

// The reply's envelope, as the pages' cloud client accepts it: an object whose `code` is not 2.
std::optional<json> envelope(const Result<json>& reply, Refusal& refusal) {
  if (!reply) {
    // A failed request keeps its error text but is only logged, never shown to the user.
    refusal = {reply.error()};
  } else if (!reply->is_object()) {
    refusal = {"error"};
  } else if (reply->value("code", json()) == 2) {
    refusal = {kSignatureRejectedText, true};
  } else {
    return *reply;
  }
  return std::nullopt;
}

json data_of(const json& reply) {
  auto it = reply.find("data");
  return it != reply.end() && it->is_object() ? *it : json::object();
}

std::string text_of(const json& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void sign_out(const AccountCalls& calls) {
  // An empty token with a null user is what signing out writes.
  calls.write_account("", nullptr);
}

void launch(const AccountCalls& calls) {
  Refusal refusal;
  auto reply = envelope(calls.post("user/launch", {{"source", "startup"}}), refusal);
  if (!reply) {
    spdlog::info("userLaunch err: {}", refusal.text);
    if (refusal.shown) calls.show_message(refusal.text);
    return;
  }
  json code = reply->value("code", json());
  json data = data_of(*reply);
  // Code 1 stores the account only when data.token is a non-empty string; otherwise the reply
  // changes nothing.
  if (code == 1) {
    if (!text_of(data, "token").empty())
      calls.write_account(data["token"], data.value("user", json()));
    return;
  }
  std::string message = text_of(*reply, "msg");
  spdlog::info("userLaunch err: {}", message);
  // The message is shown for code 3 whether or not a new sign-in is asked for. Codes other than 1
  // and 3 are only logged.
  if (code == 3) {
    if (data.value("relaunch", json()) == true) {
      sign_out(calls);
      calls.show_settings();
    }
    calls.show_message(message);
  }
}

void recheck(const AccountCalls& calls) {
  // A failed re-check changes nothing and shows nothing.
  Refusal refusal;
  auto reply = envelope(calls.post("user/check", json::object()), refusal);
  if (reply && data_of(*reply).value("logout", json()) == true) sign_out(calls);
}

}  // namespace

void run_account_startup(const std::string& token, const AccountCalls& calls) {
  launch(calls);
  if (!token.empty()) recheck(calls);
}

Result<json> post_to_cloud(AppContext& app, const std::string& path, const json& body,
                           const std::string& token) {
  // A non-object body is replaced by an empty object, so adding the token never fails.
  json fields = body.is_object() ? body : json::object();
  fields["token"] = token;
  auto signed_text = make_signature(fields.dump(), get_device(app), config::kSignSecret);
  if (!signed_text) return make_error(signed_text.error());
  json request = {{"method", "POST"},
                  {"url", std::string(config::kApiBase) + path},
                  {"headers", {{"Content-Type", "application/json"}}},
                  {"body", {{"type", "json"}, {"payload", json::parse(*signed_text)}}},
                  {"timeout", kHttpDefaultTimeoutSeconds}};
  auto reply = http_fetch(request);
  if (!reply) return make_error(reply.error());
  // A reply without a status counts as 0 and so as a failure.
  int status = reply->value("status", 0);
  if (status < 200 || status > 299)
    return make_error("Request failed with status code " + std::to_string(status));
  return (*reply)["data"];
}

}  // namespace vextral
