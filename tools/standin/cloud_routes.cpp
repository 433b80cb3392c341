/*
 * Registers the HTTP routes of the standin cloud service. Each POST under /api/ parses a JSON
 * object, passes the shared request guard, and for ticket routes also checks the account. It then
 * calls a CloudApi method whose Reply send_envelope writes as {"code", "msg", "data"}. Ticket
 * replies give the client an engine name, a URL under engine_origin, and parameters or headers
 * signed with secrets held in StandInState, so the client never holds those secrets. Routes under
 * /standin/ accept requests from this machine only and change StandInState: the text engine,
 * forced failures and canned results.
 */
#include <regex>

#include "crypto.h"
#include "engine_auth.h"
#include "routes.h"

namespace standin {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Codes used below: 0 refused, 1 success, 2 guard rejection, 3 expired session. data defaults to
// an empty object so every envelope carries one.
struct Reply {
  int code;
  std::string msg;
  ojson data = ojson::object();
};

void send_envelope(httplib::Response& res, const Reply& r) {
  // ordered_json keeps the keys in the order code, msg, data.
  res.set_content(ojson{{"code", r.code}, {"msg", r.msg}, {"data", r.data}}.dump(),
                  "application/json");
}

// A missing or non-string field reads as "", so the checks below treat both as absent.
std::string text_of(const json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool from_loopback(const httplib::Request& req) {
  // Accepts any 127.x IPv4 peer and the IPv6 loopback "::1".
  return req.remote_addr.rfind("127.", 0) == 0 || req.remote_addr == "::1";
}

// Keeps the unreserved characters letters, digits and -_.~ and encodes every other byte as %XX in
// upper-case hex, for example a space as %20 and ':' as %3A. Each UTF-8 byte is encoded
// separately.
std::string url_encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string host_of(const std::string& origin) {
  return origin.substr(origin.find("://") + 3);
}

// Refusals use code 0 and carry a reason in data so the client can tell login, limited and params
// apart.
const Reply kLogin{0, "请先登录", {{"reason", "login"}}};
const Reply kLimited{0, "识别次数已用完", {{"reason", "limited"}}};
const Reply kBadRequest{0, "参数错误", {{"reason", "params"}}};

class CloudApi {
 public:
  explicit CloudApi(StandInState& state) : s_(state) {}

  Reply login(const json& body) {
    const auto token = s_.accounts.sign_in(text_of(body, "username"), text_of(body, "password"));
    if (!token) return {0, "用户名或密码错误"};
    // account_of succeeds here because the token was just issued for this user.
    return {1, "登录成功", {{"token", *token}, {"user", s_.accounts.account_of(*token)->user}}};
  }

  Reply logout(const json& body) {
    s_.accounts.sign_out(text_of(body, "token"));
    // Always answers success, whether or not the token was signed in.
    return {1, "已退出登录"};
  }

  Reply launch(const json& body) {
    const std::string token = text_of(body, "token");
    if (token.empty()) return {0, "未登录"};
    const auto account = s_.accounts.account_of(token);
    // Code 3 with relaunch separates a dead session from a missing token, which gets code 0.
    if (!account) return {3, "登录已失效，请重新登录", {{"relaunch", true}}};
    return {1, "ok", {{"token", token}, {"user", account->user}}};
  }

  Reply check(const json& body) {
    // "logout" is true when the token is not signed in.
    return {1, "ok", {{"logout", !s_.accounts.account_of(text_of(body, "token"))}}};
  }

  // Tickets need a signed-in account that is not limited.
  std::optional<Reply> refusal(const json& body) {
    // A missing sign-in is reported before the limit.
    const auto account = s_.accounts.account_of(text_of(body, "token"));
    if (!account) return kLogin;
    if (account->limited) return kLimited;
    return std::nullopt;
  }

  Reply sign_text(const json& body) {
    const std::string fingerprint = text_of(body, "base64");
    if (fingerprint.empty()) return kBadRequest;
    // Any engine name other than "youdao" or "xunfei" falls through to the baidu ticket.
    const std::string engine = s_.next_text_engine();
    if (engine == "youdao") return youdao_ticket(fingerprint);
    if (engine == "xunfei") return xunfei_ticket();
    return baidu_ticket();
  }

  Reply sign_table(const json& body) {
    // ymd must look like four digits, two digits, two digits. to_sign must start with the
    // algorithm line and contain the scope line "\n<ymd>/ocr/tc3_request\n", so the key is derived
    // for the same day as the scope. Anything else gets the params refusal.
    static const std::regex kYmd(R"(\d{4}-\d{2}-\d{2})");
    const std::string ymd = text_of(body, "ymd");
    const std::string to_sign = text_of(body, "strToSign");
    if (!std::regex_match(ymd, kYmd) || to_sign.find("TC3-HMAC-SHA256\n") != 0 ||
        to_sign.find("\n" + ymd + "/ocr/tc3_request\n") == std::string::npos) {
      return kBadRequest;
    }
    return {
        1,
        "ok",
        {{"engine", "tencent"},
         {"url", s_.engine_origin + "/"},
         {"params", {{"signature", tc3_signature(s_.secrets.tencent_secret_key, ymd, to_sign)}}}}};
  }

  Reply sign_latex(const json& body) {
    const std::string digest = text_of(body, "digestBase64");
    // Only a digest in the form "SHA-256=..." is signed. The Date is taken now and returned in the
    // headers, so the client must send exactly these headers.
    if (digest.rfind("SHA-256=", 0) != 0) return kBadRequest;
    const std::string host = host_of(s_.engine_origin);
    const std::string date = http_date(std::chrono::system_clock::now());
    const std::string path = "/xunfei/formula";
    const std::string signature =
        iflytek_signature(s_.secrets.xunfei_api_secret, host, date, path, digest);
    return {
        1,
        "ok",
        {{"engine", "xunfei"},
         {"url", s_.engine_origin + path},
         {"headers",
          {{"Content-Type", "application/json"},
           {"Accept", "application/json,version=1.0"},
           {"Host", host},
           {"Date", date},
           {"Digest", digest},
           {"Authorization", iflytek_authorization(s_.secrets.xunfei_api_key, signature, true)}}}}};
  }

  // batchId must be non-empty and batchCount a digit-only string other than "0": "12" passes, "-1"
  // and "1.5" are refused. Nothing about the batch is stored.
  Reply batch_new(const json& body) {
    const std::string count = text_of(body, "batchCount");
    if (text_of(body, "batchId").empty() || count.empty() || count == "0" ||
        count.find_first_not_of("0123456789") != std::string::npos) {
      return kBadRequest;
    }
    return {1, "ok"};
  }

 private:
  // Each ticket gets a new salt and the current time, and the sign covers app key, fingerprint,
  // salt, curtime and app secret.
  Reply youdao_ticket(const std::string& fingerprint) {
    const std::string salt = random_hex(8);
    const std::string curtime = std::to_string(now_seconds());
    const auto& sec = s_.secrets;
    return {1,
            "ok",
            {{"engine", "youdao"},
             {"url", s_.engine_origin + "/youdao/ocr"},
             {"params",
              {{"appKey", sec.youdao_app_key},
               {"salt", salt},
               {"curtime", curtime},
               {"signType", "v3"},
               {"sign",
                youdao_sign(sec.youdao_app_key, fingerprint, salt, curtime, sec.youdao_app_secret)},
               {"docType", "json"},
               {"imageType", "1"},
               {"langType", "auto"},
               {"detectType", "10012"}}}}};
  }

  Reply xunfei_ticket() {
    const std::string host = host_of(s_.engine_origin);
    const std::string date = http_date(std::chrono::system_clock::now());
    const std::string path = "/xunfei/ocr";
    const auto& sec = s_.secrets;
    // The authorization is built unencoded, then base64-encoded, and then, like host and date,
    // percent-encoded into the query string. The image field is left empty for the client to fill.
    const std::string authorization = base64_encode(iflytek_authorization(
        sec.xunfei_api_key, iflytek_signature(sec.xunfei_api_secret, host, date, path), false));
    const std::string url = s_.engine_origin + path +
                            "?authorization=" + url_encode(authorization) +
                            "&host=" + url_encode(host) + "&date=" + url_encode(date);
    return {1,
            "ok",
            {{"engine", "xunfei"},
             {"url", url},
             {"params",
              {{"header", {{"app_id", sec.xunfei_app_id}, {"status", 3}}},
               {"parameter",
                {{"ocr",
                  {{"result", {{"encoding", "utf8"}, {"compress", "raw"}, {"format", "json"}}}}}}},
               {"payload", {{"image", {{"encoding", "jpg"}, {"image", ""}, {"status", 3}}}}}}}}};
  }

  Reply baidu_ticket() {
    // The token is "<expiry>.<hex HMAC of expiry>" with expiry one hour ahead, so it can be
    // checked later by recomputing the HMAC without any stored state.
    const std::string expiry = std::to_string(now_seconds() + 3600);
    const std::string token =
        expiry + "." + to_hex(hmac_sha256_raw(s_.secrets.baidu_secret, expiry));
    return {1,
            "ok",
            {{"engine", "baidu"},
             {"url", s_.engine_origin + "/baidu/ocr?access_token=" + token},
             {"params", {{"language_type", "CHN_ENG"}}}}};
  }

  StandInState& s_;
};

}  // namespace

void register_cloud_routes(httplib::Server& http, StandInState& state) {
  // Each handler holds the shared CloudApi, so it lives as long as the routes. `state` is captured
  // by reference and must outlive the server.
  auto api = std::make_shared<CloudApi>(state);
  using Handler = Reply (CloudApi::*)(const json&);
  struct Route {
    const char* path;
    Handler handler;
    bool ticket;
  };
  static const Route kRoutes[] = {
      {"user/login", &CloudApi::login, false},     {"user/logout", &CloudApi::logout, false},
      {"user/launch", &CloudApi::launch, false},   {"user/check", &CloudApi::check, false},
      {"sign/text", &CloudApi::sign_text, true},   {"sign/table", &CloudApi::sign_table, true},
      {"sign/latex", &CloudApi::sign_latex, true}, {"sign/batch/new", &CloudApi::batch_new, true},
  };
  for (const Route& route : kRoutes) {
    http.Post(std::string("/api/") + route.path,
              [api, &state, route](const httplib::Request& req, httplib::Response& res) {
                const json body = json::parse(req.body, nullptr, false);
                if (body.is_discarded() || !body.is_object()) {
                  res.status = 400;
                  return send_envelope(res, {0, "请求格式错误"});
                }
                // The guard runs before the account check on every API route, login included, so
                // even sign-in needs a valid signature, timestamp and nonce.
                const GuardVerdict verdict = state.guard.check(body);
                if (verdict != GuardVerdict::ok)
                  return send_envelope(res, {2, verdict_text(verdict)});
                if (route.ticket) {
                  if (auto refused = api->refusal(body)) return send_envelope(res, *refused);
                }
                // Calls the route's member function on the shared CloudApi.
                send_envelope(res, ((*api).*(route.handler))(body));
              });
  }

  // Test controls, from this machine only.
  http.Post("/standin/text-engine", [&state](const httplib::Request& req, httplib::Response& res) {
    // Accepts only loopback requests naming one of the four known choices. Anything else gets
    // status 400 with no body.
    const json body = json::parse(req.body, nullptr, false);
    static const std::set<std::string> kKnown{"youdao", "xunfei", "baidu", "rotate"};
    if (!from_loopback(req) || !body.is_object() || !kKnown.count(text_of(body, "engine"))) {
      res.status = 400;
      return;
    }
    state.set_text_engine(text_of(body, "engine"));
    res.set_content("{}", "application/json");
  });
  http.Post("/standin/fail", [&state](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    // Needs an engine name and a "code" from the body. The HTTP status defaults to 200.
    if (!from_loopback(req) || !body.is_object() || text_of(body, "engine").empty() ||
        !body.contains("code")) {
      res.status = 400;
      return;
    }
    state.force_failure(text_of(body, "engine"), {body["code"], body.value("status", 200)});
    res.set_content("{}", "application/json");
  });
  http.Post("/standin/canned", [&state](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    static const std::set<std::string> kEngines{"tencent", "formula"};
    // Canned results are accepted only for "tencent" and "formula".
    if (!from_loopback(req) || !body.is_object() || !kEngines.count(text_of(body, "engine")) ||
        !body.contains("result")) {
      res.status = 400;
      return;
    }
    state.set_canned(text_of(body, "engine"), body["result"]);
    res.set_content("{}", "application/json");
  });
  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    // A plain-text answer at the root lets a caller see that the service is up.
    res.set_content("vextral stand-in cloud service\n", "text/plain");
  });
}

}  // namespace standin
