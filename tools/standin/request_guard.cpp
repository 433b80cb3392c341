/*
 * Checks a signed JSON request body in three stages and returns the first that fails: the
 * signature over the body's string and number members plus the guard's secret, then the time stamp
 * window, then the nonce. Seen nonces live in one map shared by request threads behind a mutex,
 * and stale entries are pruned on each call that reaches that stage. verdict_text gives the reply
 * text for a verdict.
 */
#include "request_guard.h"

#include <charconv>

#include "crypto.h"
#include "utils/device/signature.h"

namespace standin {

namespace {

// The members as the host signs them: strings unchanged, numbers as plain decimal text.
bool collect_fields(const nlohmann::json& body, std::map<std::string, std::string>& fields) {
  for (const auto& [name, value] : body.items()) {
    if (name == "sign") continue;
    if (value.is_string()) {
      fields[name] = value.get<std::string>();
    } else if (value.is_number()) {
      fields[name] = vextral::number_to_plain_text(value.get<double>());
    }
  }
  return true;
}

// Accepts only a whole decimal integer: "12a" and "" fail because from_chars must consume every
// character.
bool parse_seconds(const std::string& text, long long& out) {
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

}  // namespace

GuardVerdict RequestGuard::check(const nlohmann::json& body,
                                 std::chrono::system_clock::time_point now) {
  if (!body.is_object() || !body.contains("sign") || !body["sign"].is_string()) {
    return GuardVerdict::bad_sign;
  }
  std::map<std::string, std::string> fields;
  collect_fields(body, fields);
  // Added after collecting, so a body member named `secret` is overwritten rather than signed.
  fields["secret"] = secret_;
  if (!equal_constant_time(vextral::compute_sign(fields), body["sign"].get<std::string>())) {
    return GuardVerdict::bad_sign;
  }
  long long stamp = 0;
  const auto ts = fields.find("timestamp");
  if (ts == fields.end() || !parse_seconds(ts->second, stamp)) return GuardVerdict::stale;
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // With kMaxAge of 300 and now at 1000, stamps from 700 through 1300 pass, so the clocks may
  // differ in either direction.
  if (stamp < seconds - kMaxAge.count() || stamp > seconds + kMaxAge.count()) {
    return GuardVerdict::stale;
  }
  const auto nonce = fields.find("nonce");
  if (nonce == fields.end() || nonce->second.empty()) return GuardVerdict::replayed;
  std::lock_guard lock(mutex_);
  // A nonce with stamp s is pruned only once now passes s + 300, which is also when a body
  // carrying it stops passing the time check.
  std::erase_if(nonces_,
                [&](const auto& entry) { return entry.second < seconds - kMaxAge.count(); });
  // emplace fails for a nonce already stored, so a repeated body is a replay even though its
  // signature and time stamp are valid.
  if (!nonces_.emplace(nonce->second, stamp).second) return GuardVerdict::replayed;
  return GuardVerdict::ok;
}

const char* verdict_text(GuardVerdict verdict) {
  switch (verdict) {
    case GuardVerdict::ok:
      return "ok";
    case GuardVerdict::bad_sign:
      return "签名错误";
    case GuardVerdict::stale:
      return "请求已过期";
    case GuardVerdict::replayed:
      return "重复的请求";
  }
  return "";
}

}  // namespace standin
