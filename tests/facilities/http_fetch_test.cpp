/*
 * Runs http_fetch against an httplib server that listens on a loopback port. The server is started
 * once for the whole suite on its own thread. The tests check how each body kind is sent and how
 * responses come back: status, status text, lowercase header names, and data as JSON, text or
 * base64. They also check which requests are refused with which error text, the size limit counted
 * after gzip decoding, the fixed timeout text, the URL scheme checks and the protocols a redirect
 * may use.
 */
#include "utils/facilities/http_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "utils/facilities/url_schemes.h"
#include "utils/files/base64.h"

namespace vextral {
namespace {

using nlohmann::json;

// A loopback server for the facility to talk to.
class LoopbackServer {
 public:
  // Each route reports what the fetch sent or answers in a set way. POST /echo answers 202 with an
  // X-Reply header so status text and headers can be checked.
  LoopbackServer() {
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      json out{{"method", req.method},
               {"contentType", req.get_header_value("Content-Type")},
               {"custom", req.get_header_value("X-Custom")},
               {"body", req.body}};
      for (const auto& [name, file] : req.files) {
        out["form"][name] = {
            {"content", file.content}, {"filename", file.filename}, {"type", file.content_type}};
      }
      res.status = 202;
      res.set_header("X-Reply", "one");
      res.set_content(out.dump(), "application/json");
    });
    server_.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + ":" + req.body, "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    server_.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x00\xff\x10", 3), "application/octet-stream");
    });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(3 << 20, 'b'), "application/octet-stream");
    });
    // 64 MiB of zeros in a few dozen KiB, sent as gzip for the client to unpack.
    server_.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
      // Built once, on the first request, by piping 67108864 zero bytes (64 MiB) through gzip, so
      // head and gzip must be on the PATH.
      static const std::string packed = [] {
        std::string out;
        FILE* gz = popen("head -c 67108864 /dev/zero | gzip -c", "r");
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, gz)) > 0;) out.append(buf, n);
        pclose(gz);
        return out;
      }();
      res.set_header("Content-Encoding", "gzip");
      res.set_content(packed, "application/octet-stream");
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.set_content("late", "text/plain");
    });
    // The port is chosen at bind time so url() knows it, and the loop below waits for the listener
    // so the first test does not race it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return, so the join does not block.
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class HttpFetch : public ::testing::Test {
 protected:
  // One server is shared by every test in the suite and deleted after the last one.
  static void SetUpTestSuite() { server_ = new LoopbackServer(); }
  static void TearDownTestSuite() { delete server_; }
  static LoopbackServer* server_;
};
LoopbackServer* HttpFetch::server_ = nullptr;

TEST_F(HttpFetch, JsonBodyWithHeadersAndTheWholeResponseBack) {
  // The lowercase "post" arrives as POST, and a json body gets application/json.
  auto reply = http_fetch({{"method", "post"},
                           {"url", server_->url("/echo")},
                           {"headers", {{"X-Custom", "abc"}}},
                           {"body", {{"type", "json"}, {"payload", {{"a", "ü"}}}}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ((*reply)["status"], 202);
  EXPECT_EQ((*reply)["statusText"], "Accepted");
  EXPECT_EQ((*reply)["headers"]["x-reply"], "one");
  const json& data = (*reply)["data"];
  EXPECT_EQ(data["method"], "POST");
  EXPECT_EQ(data["contentType"], "application/json");
  EXPECT_EQ(data["custom"], "abc");
  // The body is compared after parsing, so the check does not depend on how ü is escaped.
  EXPECT_EQ(json::parse(data["body"].get<std::string>()), (json{{"a", "ü"}}));
}

TEST_F(HttpFetch, BodyKinds) {
  struct Case {
    const char* name;
    json body;
    std::string expected_body;
    std::string expected_type;
  };
  // Both cases keep the caller's Content-Type. The bytes payload is base64-decoded before sending,
  // zero byte included.
  std::vector<Case> cases = {
      {"text keeps the caller's type",
       {{"type", "text"}, {"payload", "a=1&b=2"}},
       "a=1&b=2",
       "application/x-www-form-urlencoded"},
      {"bytes are sent decoded",
       {{"type", "bytes"}, {"payload", base64_encode(std::string("\x01\x00\x02", 3))}},
       std::string("\x01\x00\x02", 3),
       "application/x-www-form-urlencoded"},
  };
  for (const auto& c : cases) {
    json headers = {{"Content-Type", c.expected_type}};
    auto reply = http_fetch({{"method", "POST"},
                             {"url", server_->url("/echo")},
                             {"headers", headers},
                             {"body", c.body}});
    ASSERT_TRUE(reply.ok()) << c.name << ": " << reply.error();
    EXPECT_EQ((*reply)["data"]["body"], c.expected_body) << c.name;
    EXPECT_EQ((*reply)["data"]["contentType"], c.expected_type) << c.name;
  }
}

TEST_F(HttpFetch, MultipartFormWithTextAndFile) {
  // A plain string becomes a text field. An object with file (base64 content), filename and mime
  // becomes a file part.
  json form = {
      {"lang", "en"},
      {"file", {{"file", base64_encode("PNGDATA")}, {"filename", "a.png"}, {"mime", "image/png"}}}};
  auto reply = http_fetch({{"method", "POST"},
                           {"url", server_->url("/echo")},
                           {"body", {{"type", "form"}, {"payload", form}}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  const json& got = (*reply)["data"]["form"];
  EXPECT_EQ(got["lang"]["content"], "en");
  EXPECT_EQ(got["file"]["content"], "PNGDATA");
  EXPECT_EQ(got["file"]["filename"], "a.png");
  EXPECT_EQ(got["file"]["type"], "image/png");
}

TEST_F(HttpFetch, ResponseTypesAndErrorStatuses) {
  // responseType text returns the raw body string; binary, below, returns the body base64-encoded.
  auto text = http_fetch({{"method", "PUT"},
                          {"url", server_->url("/echo")},
                          {"body", {{"type", "text"}, {"payload", "x"}}},
                          {"responseType", "text"}});
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ((*text)["data"], "PUT:x");

  auto bytes =
      http_fetch({{"method", "GET"}, {"url", server_->url("/bytes")}, {"responseType", "binary"}});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ((*bytes)["data"], base64_encode(std::string("\x00\xff\x10", 3)));

  // A status outside 2xx still answers; a body that is not JSON comes back as text.
  auto missing = http_fetch({{"method", "GET"}, {"url", server_->url("/missing")}});
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_EQ((*missing)["status"], 404);
  EXPECT_EQ((*missing)["data"], "not here");
}

TEST_F(HttpFetch, TimeOutHasTheFixedText) {
  // The /slow route answers only after 2.5 s, past the timeout of 1.
  auto reply = http_fetch({{"method", "GET"}, {"url", server_->url("/slow")}, {"timeout", 1}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), kHttpTimedOutText);
}

TEST_F(HttpFetch, Refusals) {
  struct Case {
    json args;
    std::string error_start;
  };
  std::vector<Case> cases = {
      {{{"method", "GET"}, {"url", "file:///etc/passwd"}}, "url not allowed: file:///etc/passwd"},
      {{{"method", "GET"}}, "invalid args `url`"},
      {{{"method", "POST"},
        {"url", server_->url("/echo")},
        {"body", {{"type", "bytes"}, {"payload", "@@"}}}},
       "invalid body: "},
      {{{"method", "POST"},
        {"url", server_->url("/echo")},
        {"body", {{"type", "xml"}, {"payload", ""}}}},
       "invalid body: "},
      // Nothing listens on port 1.
      {{{"method", "GET"}, {"url", "http://127.0.0.1:1/"}},
       "failed to execute API: Network Error: "},
  };
  for (const auto& c : cases) {
    auto reply = http_fetch(c.args);
    ASSERT_FALSE(reply.ok()) << c.args.dump();
    // rfind starting at position 0 can only match at the start, so this checks that the error
    // begins with error_start.
    EXPECT_EQ(reply.error().rfind(c.error_start, 0), 0u) << reply.error();
  }
}

TEST_F(HttpFetch, ResponsesAreBoundedAfterDecompression) {
  const std::string too_large = "failed to execute API: Network Error: response larger than ";
  auto fetch = [&](const std::string& path, std::optional<std::uint64_t> max) {
    json args{{"method", "GET"}, {"url", server_->url(path)}, {"responseType", "binary"}};
    if (max) args["maxBytes"] = *max;
    return http_fetch(args);
  };
  // The caller's limit, either side of the size.
  EXPECT_EQ(fetch("/big", 1 << 20).error(), too_large + "1048576 bytes");
  EXPECT_TRUE(fetch("/big", 4 << 20).ok());
  // 64 MiB unpacked from a small body stops at the default limit.
  auto bomb = fetch("/bomb", std::nullopt);
  ASSERT_FALSE(bomb.ok());
  EXPECT_EQ(bomb.error(), too_large + std::to_string(kHttpDefaultMaxBytes) + " bytes");
}

// Only web addresses are fetched, and only web and mail addresses are handed to the desktop.
TEST(UrlSchemes, WebAndMailOnly) {
  struct Case {
    const char* url;
    bool web, openable;
  } cases[] = {
      {"https://example.test/a", true, true}, {"http://127.0.0.1:1/", true, true},
      {"mailto:a@example.test", false, true}, {"file:///etc/passwd", false, false},
      {"app://index.html", false, false},     {"javascript:alert(1)", false, false},
      {"https:example.test", false, false},   {" https://example.test", false, false},
  };
  // Only http and https with "//" count as web, and a leading space or a missing "//" refuses the
  // URL. mailto is openable but never fetched.
  for (const auto& c : cases) {
    EXPECT_EQ(is_web_url(c.url), c.web) << c.url;
    EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
  }
}

TEST(HttpRedirects, AnEncryptedRequestIsNeverContinuedInTheClear) {
  // An https start allows only https hops, while an http start allows both.
  EXPECT_STREQ(redirect_protocols("https://api.example.com/x"), "https");
  EXPECT_STREQ(redirect_protocols("http://api.example.com/x"), "http,https");
}

}  // namespace
}  // namespace vextral
