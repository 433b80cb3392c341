/*
 * Builds the signing material of several outside services, together with the time conversions
 * those checks need. It covers a plain SHA-256 sign, the TC3 chain of derived HMAC keys, and HMAC
 * signatures over a host/date/request-line text. It also converts between HTTP dates, Unix seconds
 * and UTC day strings. Handlers rebuild the expected value from request fields and their secrets,
 * then compare it with what the client sent. Every layout here must therefore match the client's
 * text byte for byte.
 */
#include "engine_auth.h"

#include <ctime>

#include "crypto.h"

namespace standin {

std::string youdao_sign(const std::string& app_key, const std::string& input,
                        const std::string& salt, const std::string& curtime,
                        const std::string& app_secret) {
  // The parts are joined with no separators, so their order alone determines the result.
  return sha256_hex(app_key + input + salt + curtime + app_secret);
}

std::string image_fingerprint(const std::string& b) {
  // A text of 20 characters is returned unchanged. A 1000-character text becomes its first 10
  // characters, then "1000", then its last 10 characters: 24 characters in all.
  if (b.size() <= 20) return b;
  return b.substr(0, 10) + std::to_string(b.size()) + b.substr(b.size() - 10);
}

std::string tc3_signature(const std::string& secret_key, const std::string& date,
                          const std::string& string_to_sign) {
  // Each raw 32-byte HMAC output becomes the key of the next step. The date must be the same
  // YYYY-MM-DD that appears in the client's credential scope.
  const std::string k_date = hmac_sha256_raw("TC3" + secret_key, date);
  const std::string k_service = hmac_sha256_raw(k_date, "ocr");
  const std::string k_signing = hmac_sha256_raw(k_service, "tc3_request");
  return to_hex(hmac_sha256_raw(k_signing, string_to_sign));
}

std::string tc3_string_to_sign(const std::string& timestamp, const std::string& date,
                               const std::string& canonical_request) {
  // Four lines: the algorithm, the timestamp, the scope (date/ocr/tc3_request) and the hex hash of
  // the canonical request.
  return "TC3-HMAC-SHA256\n" + timestamp + "\n" + date + "/ocr/tc3_request\n" +
         sha256_hex(canonical_request);
}

std::string tc3_canonical_request(const std::string& content_type, const std::string& host,
                                  const std::string& body) {
  // The layout is method, path "/", an empty query, two header lines, a blank line, the signed
  // header list and the body hash. Header values are used exactly as received.
  return "POST\n/\n\ncontent-type:" + content_type + "\nhost:" + host + "\n\ncontent-type;host\n" +
         sha256_hex(body);
}

std::string iflytek_signature(const std::string& api_secret, const std::string& host,
                              const std::string& date, const std::string& path,
                              const std::string& digest) {
  std::string origin = "host: " + host + "\ndate: " + date + "\nPOST " + path + " HTTP/1.1";
  // The digest line is added only when a digest is given, so the authorization's header list must
  // name "digest" in exactly those cases.
  if (!digest.empty()) origin += "\ndigest: " + digest;
  return base64_encode(hmac_sha256_raw(api_secret, origin));
}

std::string iflytek_authorization(const std::string& api_key, const std::string& signature,
                                  bool with_digest) {
  // The headers list names the lines the signature covers, in the order iflytek_signature writes
  // them.
  return "api_key=\"" + api_key +
         "\", algorithm=\"hmac-sha256\", headers=\"host date request-line" +
         (with_digest ? " digest" : "") + "\", signature=\"" + signature + "\"";
}

std::string http_date(std::chrono::system_clock::time_point t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  // gmtime_r converts to UTC, which the trailing "GMT" requires.
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

long long parse_http_date(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // A null result or trailing text means the input is not exactly this format; -1 is returned, and
  // freshness checks reject negative values.
  if (!end || *end != '\0') return -1;
  // timegm reads the fields as UTC, the inverse of http_date.
  return static_cast<long long>(timegm(&tm));
}

std::string utc_ymd(long long seconds) {
  const std::time_t tt = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[16];
  // Ten characters plus the terminator fit in the 16-byte buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

long long now_seconds() {
  // The result is whole seconds since the Unix epoch, the unit in which clients send their
  // timestamps.
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace standin
