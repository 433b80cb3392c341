// The account start-up (launch "startup", then one re-check of the stored sign-in) run by the host
// itself when it starts hidden: no page loads until one is needed, and the start-up must still
// happen at start, with what the user may see of it (the settings window and a message when the
// service asks for a new sign-in). A visible start leaves it to the main window's page.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "states/app_context.h"
#include "utils/result.h"

namespace vextral {

// The text shown when the service rejects the request's signature.
inline constexpr const char* kSignatureRejectedText = "接口签名错误";

struct AccountCalls {
  // A signed request to the cloud service with the current token: the reply's JSON body for a
  // 2xx answer, or why there is none.
  std::function<Result<nlohmann::json>(const std::string& path, const nlohmann::json& body)> post;
  // One grouped write of `token` and `user`, then a save.
  std::function<void(const nlohmann::json& token, const nlohmann::json& user)> write_account;
  std::function<void()> show_settings;
  std::function<void(const std::string& message)> show_message;
};

// Blocking (two requests of up to a minute each): run it on a worker. `token` is the stored token
// at start; without one no re-check is made.
void run_account_startup(const std::string& token, const AccountCalls& calls);

// The cloud client's request as the pages make it: `body` with `token`, signed with the device
// description, posted as JSON to the service base + `path`.
Result<nlohmann::json> post_to_cloud(AppContext& app, const std::string& path,
                                     const nlohmann::json& body, const std::string& token);

}  // namespace vextral
