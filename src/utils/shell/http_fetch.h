// The pages' HTTP facility: one request through libcurl, described and answered in JSON as
// docs/bridge.md says. Blocking; run it on a worker thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

inline constexpr const char* kHttpTimedOutText =
    "failed to execute API: Network Error: Io Error: timed out";
inline constexpr const char* kHttpConnectTimedOutText =
    "failed to execute API: Network Error: Io Error: connection timed out";
inline constexpr long kHttpDefaultTimeoutSeconds = 60;

// args: {method, url, headers?, body?: {type, payload}, timeout?, responseType?}.
// Ok: {status, statusText, headers, data} for every HTTP status.
Result<nlohmann::json> http_fetch(const nlohmann::json& args);

// A plain GET of the whole body, for the updater. Error for transport failures and non-2xx.
Result<std::string> http_get(const std::string& url, long timeout_seconds);

}  // namespace vextral
