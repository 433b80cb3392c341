// The authorisation schemes of the outside services as the stand-in plays both sides: the cloud
// service issues the material in its tickets, the engine endpoints check it.
#pragma once

#include <chrono>
#include <string>

namespace standin {

// Youdao v3: SHA-256 of app key, input (the image fingerprint), salt, current time and secret.
std::string youdao_sign(const std::string& app_key, const std::string& input,
                        const std::string& salt, const std::string& curtime,
                        const std::string& app_secret);
// Short texts stand for themselves; longer ones become head + length + tail.
std::string image_fingerprint(const std::string& base64);

// TC3-HMAC-SHA256 signature (hex) of a string to sign for the "ocr" service on `date`.
std::string tc3_signature(const std::string& secret_key, const std::string& date,
                          const std::string& string_to_sign);
std::string tc3_string_to_sign(const std::string& timestamp, const std::string& date,
                               const std::string& canonical_request);
std::string tc3_canonical_request(const std::string& content_type, const std::string& host,
                                  const std::string& body);

// iFlytek HMAC: Base64 of HMAC-SHA256 over "host: H\ndate: D\nPOST PATH HTTP/1.1" and, when
// given, "\ndigest: DIGEST".
std::string iflytek_signature(const std::string& api_secret, const std::string& host,
                              const std::string& date, const std::string& path,
                              const std::string& digest = {});
std::string iflytek_authorization(const std::string& api_key, const std::string& signature,
                                  bool with_digest);

// HTTP date (RFC 7231) and its reverse; -1 when the text is not one.
std::string http_date(std::chrono::system_clock::time_point t);
long long parse_http_date(const std::string& text);
// UTC date of a time in seconds as YYYY-MM-DD.
std::string utc_ymd(long long seconds);
long long now_seconds();

}  // namespace standin
