/*
 * Performs one HTTP request per call with a libcurl easy handle. http_fetch turns a page's JSON
 * description into options and a request body, runs the transfer blocking, and returns status,
 * headers and decoded data for any HTTP status; http_get and http_download_to run plain GETs that
 * fail on non-2xx. Both paths go through common_options, which points the body and header
 * callbacks at a Response, so that Response, the body storage and the error buffer must outlive
 * curl_easy_perform. libcurl's global setup runs once, through ensure_curl, before any handle is
 * made.
 */
#include "utils/facilities/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>

#include "utils/bridge/args.h"
#include "utils/facilities/url_schemes.h"
#include "utils/files/base64.h"
#include "utils/text.h"

namespace vextral {

using nlohmann::json;

namespace {

constexpr const char* kCmd = "http|fetch";

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// A function-local static is initialized once even when several threads call this together, so
// curl_global_init runs before the first easy handle and never twice.
void ensure_curl() {
  static CurlGlobal global;
}

// Owns the handle and the header and form lists until the transfer ends; curl_easy_init can yield
// null, which callers check before use.
struct Easy {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  ~Easy() {
    if (mime) curl_mime_free(mime);
    if (headers) curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

struct Response {
  std::string body;
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
  // Where the body goes (the `body` member unless set) and how much of it is taken: the limit
  // counts the bytes after decompression, so a small compressed bomb stops at it too.
  std::function<bool(const char*, size_t)> sink;
  std::uint64_t limit = kHttpDefaultMaxBytes;
  std::uint64_t received = 0;
  bool too_large = false;
};

// libcurl's write callback. received counts the bytes handed here, which are already decompressed.
// With limit 10 and two pieces of 6, the second brings it to 12, sets too_large and returns 0,
// which libcurl turns into a write error that failure_text reports as too large.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<Response*>(user);
  const size_t n = size * count;
  response->received += n;
  if (response->received > response->limit) {
    response->too_large = true;
    return 0;  // ends the transfer
  }
  // A sink that answers false also stops the transfer through the short return, and the caller
  // gets a transport error text.
  if (response->sink) return response->sink(data, n) ? n : 0;
  response->body.append(data, n);
  return n;
}

// Called once per header line, line ending and the closing blank line included; lines with no
// colon other than status lines are ignored. Names are lower-cased so each header gets one output
// key whatever its case.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<Response*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a redirect or 100 Continue): keep only the last one's headers.
    response->status_line = trim(line);
    response->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = trim(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    response->headers.emplace_back(name, trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::string status_text(const std::string& status_line) {
  // "HTTP/1.1 404 Not Found" -> "Not Found"
  auto first = status_line.find(' ');
  if (first == std::string::npos) return "";
  // An HTTP/2 status line such as "HTTP/2 200" has no reason phrase and gives an empty text.
  auto second = status_line.find(' ', first + 1);
  return second == std::string::npos ? "" : status_line.substr(second + 1);
}

// Case-insensitive, so a page's "Content-Type" or "content-type" both keep the JSON default from
// being added.
bool has_header(const json& headers, const char* name) {
  if (!headers.is_object()) return false;
  for (auto& [key, value] : headers.items()) {
    if (strcasecmp(key.c_str(), name) == 0) return true;
  }
  return false;
}

// Turns {type, payload} into the request body. json, text and bytes bodies go into storage, which
// the caller holds until the transfer ends because libcurl reads CURLOPT_POSTFIELDS from that
// memory; form builds a multipart body instead. A missing payload counts as null, so a json body
// without one sends "null".
Status set_body(Easy& easy, const json& body, const json& headers, std::string& storage) {
  if (!body.is_object()) return make_error("invalid body: expected {type, payload}");
  std::string type = body.value("type", "");
  const json payload = body.contains("payload") ? body["payload"] : json(nullptr);
  if (type == "json") {
    // Invalid UTF-8 in strings is replaced instead of throwing.
    storage = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!has_header(headers, "content-type")) {
      easy.headers = curl_slist_append(easy.headers, "Content-Type: application/json");
    }
  } else if (type == "text") {
    if (!payload.is_string()) return make_error("invalid body: text payload must be a string");
    storage = payload.get<std::string>();
  } else if (type == "bytes") {
    auto bytes = payload.is_string() ? base64_decode(payload.get<std::string>()) : std::nullopt;
    if (!bytes) return make_error("invalid body: bytes payload must be Base64 text");
    storage = std::move(*bytes);
  } else if (type == "form") {
    if (!payload.is_object()) return make_error("invalid body: form payload must be an object");
    easy.mime = curl_mime_init(easy.curl);
    for (auto& [name, value] : payload.items()) {
      curl_mimepart* part = curl_mime_addpart(easy.mime);
      curl_mime_name(part, name.c_str());
      if (value.is_string()) {
        curl_mime_data(part, value.get_ref<const std::string&>().c_str(), CURL_ZERO_TERMINATED);
      } else if (value.is_object() && value.contains("file") && value["file"].is_string()) {
        // A file field is {file: Base64, filename?, mime?}; the filename defaults to the field
        // name and the type to application/octet-stream.
        auto bytes = base64_decode(value["file"].get<std::string>());
        if (!bytes) return make_error("invalid body: form file of " + name + " is not Base64");
        curl_mime_data(part, bytes->data(), bytes->size());
        curl_mime_filename(part, value.value("filename", name).c_str());
        curl_mime_type(part, value.value("mime", "application/octet-stream").c_str());
      } else {
        return make_error("invalid body: form field " + name + " must be text or {file}");
      }
    }
    // Returns early so a multipart body never also gets POSTFIELDS set below.
    curl_easy_setopt(easy.curl, CURLOPT_MIMEPOST, easy.mime);
    return ok_status();
  } else {
    return make_error("invalid body: unknown type " + type);
  }
  // The size is given explicitly so a bytes body with zero bytes in it is sent whole, not cut at
  // the first one.
  curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(storage.size()));
  curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDS, storage.data());
  return ok_status();
}

// Prefers the detail libcurl wrote to the error buffer over the generic text for the code;
// time-outs map to the two fixed texts of http_fetch.h.
std::string transport_error(CURLcode code, const char* detail) {
  std::string text = detail && *detail ? detail : curl_easy_strerror(code);
  // libcurl words a time-out of the connect phase "Connection timed out ..." (or, when the
  // system gave up first, a failed connect ending in it); any other time-out is the whole request.
  bool connect_phase = text.find("Connection timed out") != std::string::npos;
  if (code == CURLE_OPERATION_TIMEDOUT)
    return connect_phase ? kHttpConnectTimedOutText : kHttpTimedOutText;
  if (code == CURLE_COULDNT_CONNECT && connect_phase) return kHttpConnectTimedOutText;
  return "failed to execute API: Network Error: " + text;
}

std::string too_large_text(std::uint64_t limit) {
  return "failed to execute API: Network Error: response larger than " + std::to_string(limit) +
         " bytes";
}

// The options every request shares: time-out, redirects within `redirect_protocols(url)`,
// decompression, and the body and header callbacks.
void common_options(Easy& easy, const std::string& url, long timeout, Response& response,
                    char* error_text) {
  curl_easy_setopt(easy.curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.curl, CURLOPT_TIMEOUT, timeout);
  // Time-outs work without signals, which libcurl needs when transfers run on worker threads.
  curl_easy_setopt(easy.curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.curl, CURLOPT_FOLLOWLOCATION, 1L);
  // At most 10 redirects are followed; an eleventh ends the transfer with an error.
  curl_easy_setopt(easy.curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy.curl, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols(url));
  // An empty list asks for every encoding libcurl supports and has it decode the body, so on_body
  // sees decompressed bytes.
  curl_easy_setopt(easy.curl, CURLOPT_ACCEPT_ENCODING, "");
  // Lets libcurl refuse a response whose announced length already exceeds the limit before any
  // body arrives, ending as CURLE_FILESIZE_EXCEEDED.
  curl_easy_setopt(easy.curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(response.limit));
  curl_easy_setopt(easy.curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy.curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(easy.curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy.curl, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(easy.curl, CURLOPT_ERRORBUFFER, error_text);
}

std::string failure_text(CURLcode code, const char* detail, const Response& response) {
  // too_large is checked first because a stop from on_body arrives here as a plain write error.
  if (response.too_large || code == CURLE_FILESIZE_EXCEEDED) return too_large_text(response.limit);
  return transport_error(code, detail);
}

}  // namespace

const char* redirect_protocols(const std::string& url) {
  // A request that began encrypted is never continued in the clear.
  return url.rfind("https://", 0) == 0 ? "https" : "http,https";
}

Result<json> http_fetch(const json& args) {
  auto method = arg_text(args, "method", kCmd);
  if (!method) return make_error(method.error());
  auto url = arg_text(args, "url", kCmd);
  if (!url) return make_error(url.error());
  // Only web addresses are fetched, checked before any handle is made.
  if (!is_web_url(*url)) return make_error("url not allowed: " + *url);
  long timeout = kHttpDefaultTimeoutSeconds;
  if (args.contains("timeout") && args["timeout"].is_number()) {
    double t = args["timeout"].get<double>();
    // Seconds are rounded to the nearest whole: 2.4 gives 2, 2.5 gives 3; values below 1, and NaN,
    // keep the default of 60.
    if (t >= 1) timeout = static_cast<long>(t + 0.5);
  }
  std::string response_type = "json";
  if (args.contains("responseType") && args["responseType"].is_string()) {
    // Any responseType other than binary or text is decoded as json below.
    response_type = args["responseType"].get<std::string>();
  }
  const json headers = args.contains("headers") ? args["headers"] : json::object();

  ensure_curl();
  Easy easy;
  if (!easy.curl) return make_error("failed to execute API: Network Error: no curl handle");
  std::string body_storage;
  // Upper-cased so "post" and "POST" take the same branch below.
  std::transform(method->begin(), method->end(), method->begin(),
                 [](unsigned char c) { return std::toupper(c); });
  // The body is prepared before the method branch because the POST case asks whether set_body
  // produced one.
  if (args.contains("body") && !args["body"].is_null()) {
    if (auto st = set_body(easy, args["body"], headers, body_storage); !st)
      return make_error(st.error());
  }
  // HEAD fetches headers only; methods other than GET and POST are sent by name, with any body set
  // above.
  if (*method == "HEAD") {
    curl_easy_setopt(easy.curl, CURLOPT_NOBODY, 1L);
  } else if (*method != "GET" && *method != "POST") {
    curl_easy_setopt(easy.curl, CURLOPT_CUSTOMREQUEST, method->c_str());
  } else if (*method == "POST" && !easy.mime && body_storage.empty()) {
    curl_easy_setopt(easy.curl, CURLOPT_POST, 1L);
    curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDSIZE, 0L);
  }
  if (headers.is_object()) {
    for (auto& [name, value] : headers.items()) {
      std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      // libcurl sends "Name;" as a header with an empty value, whereas "Name:" would remove a
      // header libcurl adds itself. Non-string values go as their JSON text, so 5 becomes "5".
      std::string line = name + (text.empty() ? ";" : ": " + text);
      easy.headers = curl_slist_append(easy.headers, line.c_str());
    }
  }
  Response response;
  // Only a non-negative integer counts; it is capped at kHttpMaxBytes, so asking for 1 GiB gets
  // 256 MiB.
  if (args.contains("maxBytes") && args["maxBytes"].is_number_unsigned())
    response.limit = std::min<std::uint64_t>(args["maxBytes"].get<std::uint64_t>(), kHttpMaxBytes);
  // Zeroed so an empty buffer after a failure means libcurl gave no detail.
  char error_text[CURL_ERROR_SIZE] = {0};
  common_options(easy, *url, timeout, response, error_text);
  // Set last so the Content-Type that set_body may have added and every page header are in the
  // list.
  curl_easy_setopt(easy.curl, CURLOPT_HTTPHEADER, easy.headers);
  CURLcode code = curl_easy_perform(easy.curl);
  // Without CURLOPT_FAILONERROR, 4xx and 5xx responses reach the success path and are returned
  // with their status.
  if (code != CURLE_OK) return make_error(failure_text(code, error_text, response));

  long status = 0;
  curl_easy_getinfo(easy.curl, CURLINFO_RESPONSE_CODE, &status);
  json out_headers = json::object();
  for (auto& [name, value] : response.headers) {
    // Repeated headers are joined in arrival order: two set-cookie lines a and b become "a, b".
    if (out_headers.contains(name)) {
      out_headers[name] = out_headers[name].get<std::string>() + ", " + value;
    } else {
      out_headers[name] = value;
    }
  }
  json data;
  if (response_type == "binary") {
    data = base64_encode(response.body);
  } else if (response_type == "text") {
    data = response.body;
  } else if (response.body.empty()) {
    data = nullptr;
  } else {
    data = json::parse(response.body, nullptr, false);
    if (data.is_discarded()) data = response.body;
  }
  json out = json::object();
  out["status"] = status;
  out["statusText"] = status_text(response.status_line);
  out["headers"] = std::move(out_headers);
  out["data"] = std::move(data);
  return out;
}

// Collects the pieces from http_download_to into one string, so the same URL, limit and status
// rules apply.
Result<std::string> http_get(const std::string& url, long timeout_seconds,
                             std::uint64_t max_bytes) {
  std::string body;
  auto got = http_download_to(url, timeout_seconds, max_bytes, [&](const char* d, size_t n) {
    body.append(d, n);
    return true;
  });
  if (!got) return make_error(got.error());
  return body;
}

// The caller's max_bytes is used as given here, not capped by kHttpMaxBytes.
Status http_download_to(const std::string& url, long timeout_seconds, std::uint64_t max_bytes,
                        const std::function<bool(const char*, size_t)>& sink) {
  if (!is_web_url(url)) return make_error("url not allowed: " + url);
  ensure_curl();
  Easy easy;
  if (!easy.curl) return make_error("failed to execute API: Network Error: no curl handle");
  Response response;
  response.limit = max_bytes;
  response.sink = sink;
  char error_text[CURL_ERROR_SIZE] = {0};
  common_options(easy, url, timeout_seconds, response, error_text);
  // Statuses other than 2xx fail before a body is taken.
  curl_easy_setopt(easy.curl, CURLOPT_FAILONERROR, 1L);
  CURLcode code = curl_easy_perform(easy.curl);
  // With FAILONERROR a status of 400 or more ends here, giving for example "request to URL failed
  // with status 404".
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(easy.curl, CURLINFO_RESPONSE_CODE, &status);
    return make_error("request to " + url + " failed with status " + std::to_string(status));
  }
  if (code != CURLE_OK) return make_error(failure_text(code, error_text, response));
  return ok_status();
}

}  // namespace vextral
