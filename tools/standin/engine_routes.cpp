/*
 * Serves HTTP endpoints that imitate several outside recognition services. Each handler checks
 * credentials the way the service does, runs the picture through the local engine, and answers in
 * that service's shape. One Engines object, holding the StandInState reference, is shared by all
 * routes through a shared_ptr captured in each handler. Each handler first consumes any queued
 * forced failure, then checks authentication and freshness, then the body and image. The tencent
 * and formula handlers may then return a canned reply before recognition. Errors use each
 * service's own envelope; xunfei_text and formula answer signature failures with HTTP 401.
 */
#include <algorithm>
#include <regex>

#include "crypto.h"
#include "engine_auth.h"
#include "engine_replies.h"
#include "routes.h"

namespace standin {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// The allowed clock difference, in seconds, in either direction.
constexpr long long kMaxSkew = 300;

void send_json(httplib::Response& res, const ojson& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

bool fresh(long long seconds) {
  // Negative values mark parse failures and are rejected. With now at 1000, a value of 1299 passes
  // and 1301 fails.
  return seconds >= 0 && std::llabs(now_seconds() - seconds) <= kMaxSkew;
}

long long to_seconds(const std::string& text) {
  // Digits only, at most 12, so stoll cannot overflow and signs are refused; "-5" yields -1.
  if (text.empty() || text.size() > 12 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoll(text);
}

std::string without_line_breaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

std::string request_id() {
  const std::string h = random_hex(16);
  // The 32 hex characters are cut 8-4-4-4-12 into a UUID-shaped id.
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20, 12);
}

// The engine's lines for a picture, or its error text.
vextral::Result<std::vector<EngineLine>> recognise(StandInState& s, const std::string& base64) {
  // The state's language is used, and the data URL's type comes from the Base64 prefix.
  auto output = s.recognise(s.lang, data_url_of(base64));
  if (!output) return vextral::make_error(output.error());
  return parse_engine_document(*output);
}

// Fields of "Key=Value, Key=Value" texts (Authorization headers).
std::map<std::string, std::string> header_fields(const std::string& text) {
  // A value may be quoted but ends at a comma or quote, so it cannot contain either. Keys are
  // letters and underscores only.
  static const std::regex kField(R"re(([A-Za-z_]+)="?([^",]*)"?)re");
  std::map<std::string, std::string> fields;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kField);
       it != std::sregex_iterator(); ++it) {
    // If a key repeats, the later value wins.
    fields[(*it)[1]] = (*it)[2];
  }
  return fields;
}

class Engines {
 public:
  // Only a reference is kept, so the state must outlive the registered routes.
  explicit Engines(StandInState& state) : s_(state) {}

  void youdao(const httplib::Request& req, httplib::Response& res) {
    auto fail = [&](const std::string& code) { send_json(res, {{"errorCode", code}}); };
    // A queued failure is used up by this call and sent with its own HTTP status.
    if (auto forced = s_.take_failure("youdao"))
      return send_json(res, {{"errorCode", forced->code}}, forced->status);
    const auto& sec = s_.secrets;
    const std::string img = req.get_param_value("img");
    // The check order decides which code is reported: missing fields 101, then wrong key 108, then
    // stale time 206, then bad sign 202.
    if (img.empty() || req.get_param_value("sign").empty()) return fail("101");
    if (req.get_param_value("appKey") != sec.youdao_app_key) return fail("108");
    if (!fresh(to_seconds(req.get_param_value("curtime")))) return fail("206");
    // The sign covers only the image's fingerprint, so a long image is signed over its head,
    // length and tail.
    const std::string expected =
        youdao_sign(sec.youdao_app_key, image_fingerprint(img), req.get_param_value("salt"),
                    req.get_param_value("curtime"), sec.youdao_app_secret);
    if (!equal_constant_time(expected, req.get_param_value("sign"))) return fail("202");
    // The image is decoded only after authentication passes; an empty decode covers both invalid
    // and empty Base64.
    if (base64_decode(img).empty()) return fail("1201");
    auto lines = recognise(s_, img);
    // Engine failures and unreadable engine output both report 1301.
    if (!lines) return fail("1301");
    send_json(res,
              {{"requestId", request_id()}, {"errorCode", "0"}, {"Result", youdao_result(*lines)}});
  }

  void xunfei_text(const httplib::Request& req, httplib::Response& res) {
    // The sid is random per request and appears in every answer, failures included.
    const std::string sid = "ase" + random_hex(8);
    auto fail = [&](int code, const std::string& message) {
      send_json(res, {{"header", {{"code", code}, {"message", message}, {"sid", sid}}}});
    };
    if (auto forced = s_.take_failure("xunfei")) {
      return send_json(res,
                       {{"header",
                         {{"code", forced->code},
                          {"message", "forced failure code=" + forced->code.dump()},
                          {"sid", sid}}}},
                       forced->status);
    }
    // This service carries its signature in the URL query rather than in headers.
    if (!iflytek_url_valid(req, "/xunfei/ocr")) {
      return send_json(res, {{"message", "HMAC signature does not match"}}, 401);
    }
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return fail(10029, "invalid request");
    if (body.value("/header/app_id"_json_pointer, "") != s_.secrets.xunfei_app_id)
      return fail(10313, "invalid appid");
    const std::string img = body.value("/payload/image/image"_json_pointer, "");
    if (base64_decode(img).empty()) return fail(40304, "invalid image");
    auto lines = recognise(s_, img);
    if (!lines) return fail(10029, lines.error());
    // The document is serialised and then Base64-encoded, so clients decode twice.
    const std::string document = xunfei_document(*lines).dump();
    send_json(res, {{"header", {{"code", 0}, {"message", "success"}, {"sid", sid}}},
                    {"payload",
                     {{"recognizeDocumentRes",
                       {{"compress", "raw"},
                        {"encoding", "utf8"},
                        {"format", "json"},
                        {"text", base64_encode(document)}}}}}});
  }

  void baidu(const httplib::Request& req, httplib::Response& res) {
    // Seconds times 1000 plus a value from 0 to 999 from rand().
    const long long log_id = now_seconds() * 1000 + (std::rand() % 1000);
    auto fail = [&](int code) {
      send_json(res, {{"log_id", log_id}, {"error_code", code}, {"error_msg", "stand-in error"}});
    };
    if (auto forced = s_.take_failure("baidu")) {
      return send_json(
          res, {{"log_id", log_id}, {"error_code", forced->code}, {"error_msg", "forced failure"}},
          forced->status);
    }
    const std::string token = req.get_param_value("access_token");
    const auto dot = token.find('.');
    if (token.empty()) return fail(100);
    // The token has the form "expiry.hexsignature"; without a dot the expiry is empty and the
    // check below rejects it.
    const std::string expiry = token.substr(0, dot == std::string::npos ? 0 : dot);
    // The hex HMAC of the expiry text under the secret must equal everything after the dot.
    if (dot == std::string::npos ||
        !equal_constant_time(to_hex(hmac_sha256_raw(s_.secrets.baidu_secret, expiry)),
                             token.substr(dot + 1))) {
      return fail(110);
    }
    // Expiry is checked only after the signature. Non-numeric text yields -1, which reads as
    // expired.
    if (to_seconds(expiry) < now_seconds()) return fail(111);
    const json body = json::parse(req.body, nullptr, false);
    // An unparsable or non-object body counts as having no image.
    const std::string img = body.is_object() ? body.value("base64", "") : "";
    if (img.empty()) return fail(216101);
    if (base64_decode(img).empty()) return fail(216201);
    auto lines = recognise(s_, img);
    if (!lines) return fail(216630);
    send_json(res, baidu_reply(*lines, log_id));
  }

  void tencent(const httplib::Request& req, httplib::Response& res) {
    auto fail = [&](const std::string& code, const std::string& message) {
      send_json(
          res,
          {{"Response",
            {{"Error", {{"Code", code}, {"Message", message}}}, {"RequestId", request_id()}}}});
    };
    if (auto forced = s_.take_failure("tencent")) {
      return send_json(res,
                       {{"Response",
                         {{"Error", {{"Code", forced->code}, {"Message", "forced failure"}}},
                          {"RequestId", request_id()}}}},
                       forced->status);
    }
    // The reason returned by tc3_error becomes the error message.
    if (auto error = tc3_error(req)) return fail("AuthFailure.SignatureFailure", *error);
    const json body = json::parse(req.body, nullptr, false);
    const std::string img = body.is_object() ? body.value("ImageBase64", "") : "";
    if (base64_decode(img).empty())
      return fail("FailedOperation.ImageDecodeFailed", "图片解码失败");
    // A canned reply is used only when it is a string, and only after authentication and image
    // checks.
    if (auto fixed = s_.canned("tencent"); fixed && fixed->is_string()) {
      return send_json(res, {{"Response", {{"Data", *fixed}, {"RequestId", request_id()}}}});
    }
    auto lines = recognise(s_, img);
    if (!lines) return fail("FailedOperation.OcrFailed", "识别失败");
    // Lines become a grid, the grid an xlsx file, and the file Base64 text in Data.
    auto xlsx = make_xlsx(table_grid(*lines));
    if (!xlsx) return fail("InternalError", xlsx.error());
    send_json(res, {{"Response", {{"Data", base64_encode(*xlsx)}, {"RequestId", request_id()}}}});
  }

  void formula(const httplib::Request& req, httplib::Response& res) {
    const std::string sid = "itr" + random_hex(8);
    auto fail = [&](int code, const std::string& message) {
      send_json(res,
                {{"code", code}, {"data", ojson::object()}, {"message", message}, {"sid", sid}});
    };
    if (auto forced = s_.take_failure("formula")) {
      return send_json(res,
                       {{"code", forced->code},
                        {"data", ojson::object()},
                        {"message", "forced failure"},
                        {"sid", sid}},
                       forced->status);
    }
    const std::string digest = req.get_header_value("Digest");
    // The Digest must equal "SHA-256=" plus the Base64 of the raw body hash exactly. It is checked
    // first because the signature covers the digest text.
    if (digest != "SHA-256=" + base64_encode(sha256_raw(req.body))) {
      return send_json(res, {{"message", "HMAC digest does not match"}}, 401);
    }
    const auto auth = header_fields(req.get_header_value("Authorization"));
    const std::string date = req.get_header_value("Date");
    // The signature is rebuilt from the received Host and Date headers, the fixed path and the
    // digest.
    const std::string expected =
        iflytek_signature(s_.secrets.xunfei_api_secret, req.get_header_value("Host"), date,
                          "/xunfei/formula", digest);
    // The count checks guard the at() calls that follow.
    if (auth.count("api_key") == 0 || auth.at("api_key") != s_.secrets.xunfei_api_key ||
        auth.count("signature") == 0 || !equal_constant_time(auth.at("signature"), expected)) {
      return send_json(res, {{"message", "HMAC signature does not match"}}, 401);
    }
    // Freshness is checked after the signature, so a stale but correctly signed request gets its
    // own message.
    if (!fresh(parse_http_date(date)))
      return send_json(res, {{"message", "HMAC signature cannot be verified"}}, 401);
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return fail(10029, "invalid request");
    if (body.value("/common/app_id"_json_pointer, "") != s_.secrets.formula_app_id)
      return fail(10313, "invalid appid");
    // Line breaks are removed before the image is decoded.
    const std::string img = without_line_breaks(body.value("/data/image"_json_pointer, ""));
    if (base64_decode(img).empty()) return fail(40304, "invalid image");
    // Canned data of any JSON kind replaces recognition here.
    if (auto fixed = s_.canned("formula")) {
      return send_json(res, {{"code", 0}, {"data", *fixed}, {"message", "success"}, {"sid", sid}});
    }
    auto lines = recognise(s_, img);
    if (!lines) return fail(10029, lines.error());
    send_json(res,
              {{"code", 0}, {"data", formula_data(*lines)}, {"message", "success"}, {"sid", sid}});
  }

 private:
  // The query of an iFlytek URL: Base64 authorization over host, date and request line.
  bool iflytek_url_valid(const httplib::Request& req, const std::string& path) {
    // Host, date and authorization all come from the query; authorization is Base64 of
    // header-style fields.
    const std::string date = req.get_param_value("date");
    const auto auth = header_fields(base64_decode(req.get_param_value("authorization")));
    const std::string expected =
        iflytek_signature(s_.secrets.xunfei_api_secret, req.get_param_value("host"), date, path);
    // The && chain short-circuits, so at() runs only after count() finds the key.
    return auth.count("api_key") && auth.at("api_key") == s_.secrets.xunfei_api_key &&
           auth.count("signature") && equal_constant_time(auth.at("signature"), expected) &&
           fresh(parse_http_date(date));
  }

  // Why a TC3-signed request fails, or nothing when it is valid.
  std::optional<std::string> tc3_error(const httplib::Request& req) {
    // The exact layout is required. Group 1 is the secret id, group 2 the credential date, and
    // group 3 a 64-character lower-case hex signature.
    static const std::regex kAuth(
        R"(TC3-HMAC-SHA256 Credential=([^/]+)/(\d{4}-\d{2}-\d{2})/ocr/tc3_request, SignedHeaders=content-type;host, Signature=([0-9a-f]{64}))");
    std::smatch m;
    const std::string authorization = req.get_header_value("Authorization");
    if (!std::regex_match(authorization, m, kAuth)) return "Authorization 格式错误";
    if (m[1] != s_.secrets.tencent_secret_id) return "SecretId 不存在";
    const std::string timestamp = req.get_header_value("X-TC-Timestamp");
    const long long seconds = to_seconds(timestamp);
    if (!fresh(seconds)) return "请求已过期";
    // The credential date must equal the UTC date of the timestamp.
    if (m[2] != utc_ymd(seconds)) return "签名日期与时间戳不符";
    if (req.get_header_value("X-TC-Action") != "RecognizeTableAccurateOCR")
      return "不支持的 Action";
    const std::string canonical = tc3_canonical_request(req.get_header_value("Content-Type"),
                                                        req.get_header_value("Host"), req.body);
    // The credential date m[2] feeds both the key derivation and the string to sign.
    const std::string expected = tc3_signature(s_.secrets.tencent_secret_key, m[2],
                                               tc3_string_to_sign(timestamp, m[2], canonical));
    if (!equal_constant_time(expected, m[3].str())) return "签名错误";
    return std::nullopt;
  }

  // A non-owning reference to the shared state.
  StandInState& s_;
};

}  // namespace

std::string data_url_of(const std::string& base64) {
  // Entries are compared against the start of the Base64 text; the first match wins.
  static const std::pair<const char*, const char*> kKinds[] = {
      {"/9j/", "image/jpeg"}, {"iVBORw0KGgo", "image/png"}, {"R0lGOD", "image/gif"},
      {"Qk", "image/bmp"},    {"UklGR", "image/webp"},      {"SUkq", "image/tiff"},
  };
  for (const auto& [prefix, type] : kKinds) {
    // rfind(prefix, 0) == 0 tests whether the text starts with prefix.
    if (base64.rfind(prefix, 0) == 0) return std::string("data:") + type + ";base64," + base64;
  }
  // Unrecognised data falls back to a generic binary type.
  return "data:application/octet-stream;base64," + base64;
}

void register_engine_routes(httplib::Server& http, StandInState& state) {
  // Each route lambda holds a copy of the shared_ptr, keeping the object alive after this function
  // returns.
  auto engines = std::make_shared<Engines>(state);
  // Adapts a member function pointer to httplib's handler signature.
  auto bind = [engines](void (Engines::*fn)(const httplib::Request&, httplib::Response&)) {
    return [engines, fn](const httplib::Request& req, httplib::Response& res) {
      ((*engines).*fn)(req, res);
    };
  };
  http.Post("/youdao/ocr", bind(&Engines::youdao));
  http.Post("/xunfei/ocr", bind(&Engines::xunfei_text));
  http.Post("/baidu/ocr", bind(&Engines::baidu));
  http.Post("/xunfei/formula", bind(&Engines::formula));
  // The table service's canonical request names the path "/".
  http.Post("/", bind(&Engines::tencent));
}

}  // namespace standin
