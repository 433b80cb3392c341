/*
 * Performs one HTTP request described in JSON and answers with a JSON reply. http_fetch reads the
 * method, URL, timeout, response type and headers from args, then builds a libcurl easy handle
 * held by Easy. set_body attaches a JSON, text, Base64 or multipart body, and the transfer runs
 * with on_body and on_header filling one Response. Transport failures become error texts through
 * transport_error, while any HTTP status, 4xx and 5xx included, comes back as {status, statusText,
 * headers, data}. http_get builds on it for a plain GET and turns non-2xx answers into errors.
 */
#include "utils/shell/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "cmds/args.h"
#include "utils/files/base64.h"

namespace vextral {

using nlohmann::json;

namespace {

// Passed to arg_text so that argument errors name this call.
constexpr const char* kCmd = "http|fetch";

// Constructed once by ensure_curl and has no destructor, so libcurl's global state stays set up
// for the rest of the process.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// curl_global_init must run before any easy handle is made; a function-local static is initialised
// only on the first call, and C++ makes that initialisation thread-safe when several workers call
// at once.
void ensure_curl() {
  static CurlGlobal global;
}

// Owns the handle, header list and MIME form of one request and frees them in its destructor, so
// every early return in http_fetch and set_body releases them. curl is null if curl_easy_init
// fails, and http_fetch checks that before any use.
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

// Filled by the two libcurl callbacks during curl_easy_perform; headers holds lowercased names in
// arrival order, and a repeated name stays as separate entries.
struct Response {
  std::string body;
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Write callback: appends each chunk and returns the full size*count, because libcurl aborts the
// transfer when the returned count is smaller.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Response*>(user)->body.append(data, size * count);
  return size * count;
}

// Strips leading and trailing whitespace, including the CRLF that ends each header line; an
// all-space string becomes empty.
std::string trim(std::string s) {
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  return s;
}

// Header callback, called once per line: the status line, each header, and the blank line that
// ends a block. A blank line or any line without a colon is ignored.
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

// Returns everything after the second space, so a reason phrase containing spaces stays whole;
// "HTTP/2 200" with no phrase gives "".
std::string status_text(const std::string& status_line) {
  // "HTTP/1.1 404 Not Found" -> "Not Found"
  auto first = status_line.find(' ');
  if (first == std::string::npos) return "";
  auto second = status_line.find(' ', first + 1);
  return second == std::string::npos ? "" : status_line.substr(second + 1);
}

// Case-insensitive search among the caller's header names; headers that are not an object count as
// having none.
bool has_header(const json& headers, const char* name) {
  if (!headers.is_object()) return false;
  for (auto& [key, value] : headers.items()) {
    if (strcasecmp(key.c_str(), name) == 0) return true;
  }
  return false;
}

// Attaches the body described by {type, payload}. For json, text and bytes the bytes go into
// storage, which the caller keeps alive until curl_easy_perform because CURLOPT_POSTFIELDS does
// not copy them. For form, a multipart MIME owned by easy is built instead.
Status set_body(Easy& easy, const json& body, const json& headers, std::string& storage) {
  if (!body.is_object()) return make_error("invalid body: expected {type, payload}");
  std::string type = body.value("type", "");
  // A missing payload becomes null, so type json without a payload sends null.
  const json payload = body.contains("payload") ? body["payload"] : json(nullptr);
  if (type == "json") {
    // error_handler_t::replace substitutes invalid UTF-8 instead of throwing from dump.
    storage = payload.dump(-1, ' ', false, json::error_handler_t::replace);
    // Content-Type is added only when the caller has set no such header in any letter case.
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
        // CURL_ZERO_TERMINATED makes libcurl take the length from the terminating NUL;
        // curl_mime_data copies its data, so the decoded file bytes below may go out of scope.
        curl_mime_data(part, value.get_ref<const std::string&>().c_str(), CURL_ZERO_TERMINATED);
      } else if (value.is_object() && value.contains("file") && value["file"].is_string()) {
        auto bytes = base64_decode(value["file"].get<std::string>());
        if (!bytes) return make_error("invalid body: form file of " + name + " is not Base64");
        curl_mime_data(part, bytes->data(), bytes->size());
        // The filename defaults to the field name and the type to application/octet-stream.
        curl_mime_filename(part, value.value("filename", name).c_str());
        curl_mime_type(part, value.value("mime", "application/octet-stream").c_str());
      } else {
        return make_error("invalid body: form field " + name + " must be text or {file}");
      }
    }
    // Form returns here because the MIME post carries its own size and type; the POSTFIELDS
    // options below serve the other three types.
    curl_easy_setopt(easy.curl, CURLOPT_MIMEPOST, easy.mime);
    return ok_status();
  } else {
    return make_error("invalid body: unknown type " + type);
  }
  // The size is set explicitly so a binary payload containing NUL bytes is sent whole rather than
  // cut at the first NUL.
  curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(storage.size()));
  curl_easy_setopt(easy.curl, CURLOPT_POSTFIELDS, storage.data());
  return ok_status();
}

// Turns a failed transfer into the error text the pages see, preferring libcurl's error buffer
// over the generic text for the code. Example: CURLE_OPERATION_TIMEDOUT with "Connection timed out
// after 5000 milliseconds" gives kHttpConnectTimedOutText; without that phrase it gives
// kHttpTimedOutText.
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

bool allowed_url(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

Result<json> http_fetch(const json& args) {
  auto method = arg_text(args, "method", kCmd);
  if (!method) return make_error(method.error());
  auto url = arg_text(args, "url", kCmd);
  if (!url) return make_error(url.error());
  if (!allowed_url(*url)) return make_error("url not allowed: " + *url);
  // A timeout below 1 or not a number keeps the 60-second default; otherwise it is rounded to
  // whole seconds, so 2.5 becomes 3 and 1.4 becomes 1.
  long timeout = kHttpDefaultTimeoutSeconds;
  if (args.contains("timeout") && args["timeout"].is_number()) {
    double t = args["timeout"].get<double>();
    if (t >= 1) timeout = static_cast<long>(t + 0.5);
  }
  // Any response type other than binary or text is handled as json further down.
  std::string response_type = "json";
  if (args.contains("responseType") && args["responseType"].is_string()) {
    response_type = args["responseType"].get<std::string>();
  }
  const json headers = args.contains("headers") ? args["headers"] : json::object();

  ensure_curl();
  Easy easy;
  if (!easy.curl) return make_error("failed to execute API: Network Error: no curl handle");
  std::string body_storage;
  // The method is uppercased before the checks below, so post is treated as POST.
  std::transform(method->begin(), method->end(), method->begin(),
                 [](unsigned char c) { return std::toupper(c); });
  // The body is attached before the method is chosen because the POST branch below reads easy.mime
  // and body_storage.
  if (args.contains("body") && !args["body"].is_null()) {
    if (auto st = set_body(easy, args["body"], headers, body_storage); !st)
      return make_error(st.error());
  }
  // GET is libcurl's default and a body already switches to POST, so only HEAD, other methods and
  // an empty POST need options here. CURLOPT_CUSTOMREQUEST only renames the method and keeps any
  // body.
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
      // Non-string values are sent in JSON form, so 5 becomes "5". An empty value is written as
      // "Name;", the libcurl form for a header with no value, because "Name:" would remove that
      // header.
      std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      std::string line = name + (text.empty() ? ";" : ": " + text);
      easy.headers = curl_slist_append(easy.headers, line.c_str());
    }
  }
  Response response;
  // libcurl writes its detailed message here, so the buffer must outlive curl_easy_perform;
  // zeroing it makes an untouched buffer read as empty in transport_error.
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy.curl, CURLOPT_URL, url->c_str());
  curl_easy_setopt(easy.curl, CURLOPT_HTTPHEADER, easy.headers);
  curl_easy_setopt(easy.curl, CURLOPT_TIMEOUT, timeout);
  // NOSIGNAL stops libcurl from using signals for timeouts, which matters because requests run on
  // worker threads.
  curl_easy_setopt(easy.curl, CURLOPT_NOSIGNAL, 1L);
  // Redirects are followed up to 10 times and, like the first URL, limited to http and https.
  curl_easy_setopt(easy.curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy.curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // An empty string asks for every encoding libcurl supports and decodes the body, so data holds
  // the plain content.
  curl_easy_setopt(easy.curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy.curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy.curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(easy.curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy.curl, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(easy.curl, CURLOPT_ERRORBUFFER, error_text);
  CURLcode code = curl_easy_perform(easy.curl);
  // Only transport failures are errors; every HTTP status reaches the reply below.
  if (code != CURLE_OK) return make_error(transport_error(code, error_text));

  long status = 0;
  curl_easy_getinfo(easy.curl, CURLINFO_RESPONSE_CODE, &status);
  json out_headers = json::object();
  // Repeated headers are joined with ", ", so two set-cookie lines a=1 and b=2 become "a=1, b=2".
  for (auto& [name, value] : response.headers) {
    if (out_headers.contains(name)) {
      out_headers[name] = out_headers[name].get<std::string>() + ", " + value;
    } else {
      out_headers[name] = value;
    }
  }
  // binary gives Base64 text and text the raw bytes. json tries to parse the body and falls back
  // to the raw text, and an empty body under json gives null.
  json data;
  if (response_type == "binary") {
    data = base64_encode(response.body);
  } else if (response_type == "text") {
    data = response.body;
  } else if (response.body.empty()) {
    data = nullptr;
  } else {
    // The non-throwing parse returns a discarded value for malformed JSON instead of raising an
    // exception.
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

// Asks for binary so the body comes back as Base64 and is decoded here, never reparsed as JSON; a
// status outside 200–299, such as 404 or 301 after redirects run out, is an error.
Result<std::string> http_get(const std::string& url, long timeout_seconds) {
  auto reply = http_fetch(json{
      {"method", "GET"}, {"url", url}, {"timeout", timeout_seconds}, {"responseType", "binary"}});
  if (!reply) return make_error(reply.error());
  long status = (*reply)["status"].get<long>();
  if (status < 200 || status > 299) {
    return make_error("request to " + url + " failed with status " + std::to_string(status));
  }
  auto bytes = base64_decode((*reply)["data"].get<std::string>());
  if (!bytes) return make_error("response body lost");
  return std::move(*bytes);
}

}  // namespace vextral
