// The form of one recognition request, read from the request body with size limits applied
// while the body arrives, so that nothing beyond a limit is ever buffered.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "utils/result.h"

struct MHD_Connection;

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
  // Request line and headers of one request, with the server's bookkeeping, must fit in this.
  std::size_t connection_memory = 16 * 1024;
  // Open connections at most; 0 picks a number that fits the process's descriptor limit.
  unsigned max_connections = 0;
  // Requests whose body is being read or recognised at once; others wait before their body.
  unsigned max_active_uploads = 16;
};

inline constexpr std::string_view kFormNotFound = "form data not found";
inline constexpr std::string_view kImageNotAFile = "image must be sent as a file part";

// `quick` values: "true", "yes", "on" and "" are true; "false", "no", "off" false (any letter
// case); anything else is no value.
std::optional<bool> parse_quick(std::string_view value);

// An application/x-www-form-urlencoded body. Error: kFormNotFound or kImageNotAFile.
Result<Upload> parse_urlencoded_upload(std::string_view body);

// What the request's headers say about its body.
struct BodyHead {
  std::string content_type;             // the Content-Type header as sent
  std::string content_encoding;         // the Content-Encoding header as sent
  bool chunked = false;                 // Transfer-Encoding: chunked
  std::optional<std::uint64_t> length;  // Content-Length, when sent and a number
};

// Reads the body of one POST "/ocr" as a URL-encoded or multipart form, piece by piece. Multipart
// bodies go through the server library's form parser, which reads the boundary from
// `connection`; without a connection only URL-encoded bodies are read.
class FormReader {
 public:
  FormReader(const BodyHead& head, const UploadLimits& limits, MHD_Connection* connection);
  ~FormReader();
  FormReader(const FormReader&) = delete;
  FormReader& operator=(const FormReader&) = delete;

  // The declared body is too large even to drain: answer at once and close the connection.
  bool refuse_unread() const { return refuse_unread_; }
  // One piece of the body. False when the connection must be dropped: a chunked body past the
  // drain limit, or a body still arriving after its deadline.
  bool feed(const char* data, std::size_t n);
  // After the whole body. Error: kFormNotFound (not a form, a field that does not convert, a
  // limit exceeded) or kImageNotAFile.
  Result<Upload> finish();

 private:
  class Multipart;
  enum class Mode { urlencoded, multipart, discard };

  const UploadLimits& limits_;
  Mode mode_ = Mode::discard;
  bool refuse_unread_ = false;
  bool over_ = false;  // the URL-encoded body passed its limit
  std::size_t received_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  std::string body_;
  std::unique_ptr<Multipart> multipart_;
};

}  // namespace vextral
