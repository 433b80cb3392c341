// The pages' HTTP facility: one request through libcurl, described and answered in JSON as
// docs/bridge.md says. Blocking; run it on a worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

inline constexpr const char* kHttpTimedOutText =
    "failed to execute API: Network Error: Io Error: timed out";
inline constexpr const char* kHttpConnectTimedOutText =
    "failed to execute API: Network Error: Io Error: connection timed out";
inline constexpr long kHttpDefaultTimeoutSeconds = 60;
// A page's response at most (after decompression), unless it asks for less or more with
// `maxBytes`; never more than kHttpMaxBytes.
inline constexpr std::uint64_t kHttpDefaultMaxBytes = 32 * 1024 * 1024;
inline constexpr std::uint64_t kHttpMaxBytes = 256 * 1024 * 1024;

// args: {method, url, headers?, body?: {type, payload}, timeout?, responseType?, maxBytes?}.
// Ok: {status, statusText, headers, data} for every HTTP status.
Result<nlohmann::json> http_fetch(const nlohmann::json& args);

// A plain GET of a whole body of at most `max_bytes`. Error for transport failures, non-2xx and
// a larger body.
Result<std::string> http_get(const std::string& url, long timeout_seconds, std::uint64_t max_bytes);

// A plain GET whose body goes piece by piece to `sink` (false from it ends the transfer), at most
// `max_bytes` of it.
Status http_download_to(const std::string& url, long timeout_seconds, std::uint64_t max_bytes,
                        const std::function<bool(const char*, size_t)>& sink);

// The protocols a redirect of a request to `url` may go to: "https" only for an https address.
const char* redirect_protocols(const std::string& url);

}  // namespace vextral
