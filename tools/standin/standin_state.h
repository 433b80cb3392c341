// What the stand-in's two roles share: accounts, the request guard, the engine secrets, the
// local engine, the text engine choice and the failures tests asked for.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "accounts.h"
#include "request_guard.h"
#include "utils/result.h"

namespace standin {

using Recogniser = std::function<vextral::Result<std::string>(const std::string& lang,
                                                              const std::string& dataurl)>;

// Secrets of the outside services: the cloud service holds them and the engines check with them.
struct EngineSecrets {
  std::string youdao_app_key;
  std::string youdao_app_secret;
  std::string baidu_secret;
  std::string xunfei_app_id;
  std::string xunfei_api_key;
  std::string xunfei_api_secret;
  std::string tencent_secret_id;
  std::string tencent_secret_key;
  std::string formula_app_id;
};

EngineSecrets random_secrets(std::string tencent_secret_id, std::string formula_app_id);

// A failure a test asked for: the next reply of that engine carries `code` (and `status`).
struct ForcedFailure {
  nlohmann::json code;
  int status = 200;
};

class StandInState {
 public:
  StandInState(std::map<std::string, Account> accounts, std::string sign_secret,
               EngineSecrets secrets, Recogniser recognise, std::string lang)
      : accounts(std::move(accounts)),
        guard(std::move(sign_secret)),
        secrets(std::move(secrets)),
        recognise(std::move(recognise)),
        lang(std::move(lang)) {}

  AccountStore accounts;
  RequestGuard guard;
  const EngineSecrets secrets;
  const Recogniser recognise;
  const std::string lang;
  std::string engine_origin;  // "http://host:port" of the engine endpoints, set once at start

  // "youdao", "xunfei", "baidu" or "rotate" (one after another).
  void set_text_engine(const std::string& engine);
  std::string next_text_engine();

  void force_failure(const std::string& engine, ForcedFailure failure);
  std::optional<ForcedFailure> take_failure(const std::string& engine);

  // A fixed result for "tencent" (Base64 of the workbook) or "formula" (the reply's `data`),
  // given instead of recognising the picture until it is replaced; null removes it.
  void set_canned(const std::string& engine, nlohmann::json result);
  std::optional<nlohmann::json> canned(const std::string& engine);

 private:
  std::mutex mutex_;
  std::string text_engine_ = "rotate";
  unsigned rotation_ = 0;
  std::map<std::string, ForcedFailure> failures_;
  std::map<std::string, nlohmann::json> canned_;
};

}  // namespace standin
