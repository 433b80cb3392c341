/*
 * Implements the mutable parts of the shared state; each method here takes the one mutex, so route
 * handlers on both servers' threads can call them together. Forced failures are one-shot because
 * take_failure removes what it returns, while canned results stay until replaced or cleared with
 * null.
 */
#include "standin_state.h"

#include "crypto.h"

namespace standin {

// A braced list is evaluated left to right, so the copy of formula_app_id for the fourth member is
// made before the last member moves from it.
EngineSecrets random_secrets(std::string tencent_secret_id, std::string formula_app_id) {
  return {random_hex(8),
          random_hex(16),
          random_hex(16),
          formula_app_id,
          random_hex(16),
          random_hex(16),
          std::move(tencent_secret_id),
          random_hex(16),
          std::move(formula_app_id)};
}

void StandInState::set_text_engine(const std::string& engine) {
  std::lock_guard lock(mutex_);
  text_engine_ = engine;
}

std::string StandInState::next_text_engine() {
  static const char* const kEngines[] = {"youdao", "xunfei", "baidu"};
  std::lock_guard lock(mutex_);
  // Any value other than "rotate" is returned unchanged, without checking that it names a known
  // engine.
  if (text_engine_ != "rotate") return text_engine_;
  // Successive calls give youdao, xunfei, baidu, youdao and so on.
  return kEngines[rotation_++ % 3];
}

void StandInState::force_failure(const std::string& engine, ForcedFailure failure) {
  std::lock_guard lock(mutex_);
  failures_[engine] = std::move(failure);
}

std::optional<ForcedFailure> StandInState::take_failure(const std::string& engine) {
  std::lock_guard lock(mutex_);
  const auto it = failures_.find(engine);
  if (it == failures_.end()) return std::nullopt;
  ForcedFailure f = std::move(it->second);
  failures_.erase(it);
  return f;
}

void StandInState::set_canned(const std::string& engine, nlohmann::json result) {
  std::lock_guard lock(mutex_);
  if (result.is_null()) {
    canned_.erase(engine);
  } else {
    canned_[engine] = std::move(result);
  }
}

std::optional<nlohmann::json> StandInState::canned(const std::string& engine) {
  std::lock_guard lock(mutex_);
  const auto it = canned_.find(engine);
  if (it == canned_.end()) return std::nullopt;
  return it->second;
}

}  // namespace standin
