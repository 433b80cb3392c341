// The form of one recognition request, read from the request body with size limits applied
// while the body arrives, so that nothing beyond a limit is ever buffered.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "utils/result.h"

namespace vextral {

struct Upload {
  std::optional<std::string> image;  // bytes of the `image` file part
  std::optional<std::string> b64;    // base64 of a picture, without data-URL prefix
  std::optional<std::string> lang;   // the engine's language list
  bool quick = false;
};

struct UploadLimits {
  std::size_t urlencoded_body = 32 * 1024;
  std::size_t multipart_body = 2 * 1024 * 1024;
  std::size_t image_part = 1024 * 1024;
  std::size_t text_part = 8 * 1024;
  // A body over its limit is still read (and dropped) up to this size, so that the client gets
  // the answer instead of a reset connection; a larger one is refused unread.
  std::size_t drain_max = 64 * 1024 * 1024;
  // A client that trickles its body is cut off after this long.
  std::chrono::seconds body_deadline{30};
  // A connection that neither sends nor takes data for this long is closed.
  std::chrono::seconds io_timeout{10};
};

inline constexpr std::string_view kFormNotFound = "form data not found";
inline constexpr std::string_view kImageNotAFile = "image must be sent as a file part";

// `quick` values: "true", "yes", "on" and "" are true; "false", "no", "off" false (any letter
// case); anything else is no value.
std::optional<bool> parse_quick(std::string_view value);

// An application/x-www-form-urlencoded body. Error: kFormNotFound or kImageNotAFile.
Result<Upload> parse_urlencoded_upload(std::string_view body);

// Reads the body of `req` through `reader` as a URL-encoded or multipart form.
// Error: kFormNotFound (not a form, a field that does not convert, a limit exceeded) or
// kImageNotAFile. `drained` tells whether the whole body was consumed, so that the connection can
// carry another request.
Result<Upload> read_upload(const httplib::Request& req, const httplib::ContentReader& reader,
                           const UploadLimits& limits, bool& drained);

}  // namespace vextral
