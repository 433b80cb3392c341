// The upload service over real HTTP on loopback, with an engine function that records its
// arguments and answers a fixed document.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "utils/files/base64.h"
#include "utils/server/server.h"

namespace vextral {
namespace {

using json = nlohmann::ordered_json;

// Two engine lines, one under the other: the default path joins them with a space into one
// paragraph, while quick keeps them as separate lines.
const std::string kTwoLines =
    R"({"lines":[)"
    R"({"text":"the quick brown fox jumps over the lazy dog","confidence":0.9,"boundingBox":[[0,0],[400,18]]},)"
    R"({"text":"pack my box with five dozen liquor jugs now","confidence":0.8,"boundingBox":[[0,20],[400,18]]}],)"
    R"("size":{"width":400,"height":40}})";

// Bytes sent as the image part; the tests only check that they reach the engine base64-encoded
// behind the part's content type.
const std::string kJpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";

struct EngineCall {
  std::string lang, dataurl;
};

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { start(UploadLimits{}); }

  // The fake engine records each call under the mutex, because requests are served on several
  // threads, and returns whatever reply_ holds when the call happens. Port 0 lets the system pick
  // a free port, which bound_port reports. Calling start again replaces server_ and client_, which
  // the stall test relies on to relaunch with its own limits.
  void start(const UploadLimits& limits) {
    server_ = std::make_unique<Server>([this](const std::string& lang, const std::string& url,
                                              const EngineJob&) -> Result<std::string> {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back({lang, url});
      return reply_;
    });
    server_->set_limits(limits);
    server_->launch(0, *IpAddress::parse("127.0.0.1"));
    ASSERT_TRUE(server_->bound_port());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *server_->bound_port());
  }

  // Posts a multipart form and returns the answer's JSON body (status and type checked).
  json post(const httplib::MultipartFormDataItems& items) {
    return checked(client_->Post("/ocr", items));
  }
  json post(const std::string& body, const std::string& type) {
    return checked(client_->Post("/ocr", body, type.c_str()));
  }
  // Every answer, success or refusal, must be status 200 with a JSON type, because failures travel
  // in the envelope's code field; a missing answer becomes a test failure and a null body.
  static json checked(const httplib::Result& res) {
    if (!res) {
      ADD_FAILURE() << "no answer: " << httplib::to_string(res.error());
      return nullptr;
    }
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    return json::parse(res->body);
  }
  // The envelope each refused request gets: code 0, null data and the message.
  static json failure(const std::string& msg) {
    return json{{"code", 0}, {"data", nullptr}, {"msg", msg}};
  }

  std::mutex mutex_;
  std::vector<EngineCall> calls_;
  Result<std::string> reply_ = kTwoLines;
  std::unique_ptr<Server> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServiceTest, HomeAnswersSuccessAndOtherRoutesAre404) {
  auto res = client_->Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"code":1,"data":null,"msg":"success"})");
  // Only GET / and POST /ocr are routed, so the other method on each of those paths is 404.
  EXPECT_EQ(client_->Get("/ocr")->status, 404);
  EXPECT_EQ(client_->Get("/other")->status, 404);
  EXPECT_EQ(client_->Post("/", "", "text/plain")->status, 404);
}

TEST_F(ServiceTest, ReconstructsParagraphsInACompactEnvelope) {
  auto res = client_->Post("/ocr", "b64=QUJD&lang=en-US", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  // An rfind at position 0 tests that the body starts with this prefix, which pins the envelope's
  // key order and its compact dump with no spaces.
  EXPECT_EQ(res->body.rfind(R"({"code":1,"data":{"lines":[{"boundingBox":[[0,0],[400,18]],)", 0),
            0u)
      << res->body;
  json body = json::parse(res->body);
  EXPECT_EQ(body["msg"], "success");
  EXPECT_EQ(body["data"]["text_all"],
            "the quick brown fox jumps over the lazy dog pack my box with five dozen liquor jugs "
            "now");
  EXPECT_EQ(body["data"]["size"], json::parse(R"({"width":400,"height":40})"));
  // The request's language tag en-US is reported on the lines as eng.
  EXPECT_EQ(body["data"]["lines"][1]["lang"], "eng");
}

TEST_F(ServiceTest, QuickKeepsEngineLinesOnePerLine) {
  // The upper-case and empty values show the flag is case-insensitive and true when empty; each
  // line then ends with a newline, and the engine's lines pass through unchanged.
  for (const char* quick : {"true", "YES", ""}) {
    json body =
        post({{"b64", "QUJD", "", ""}, {"lang", "en-US", "", ""}, {"quick", quick, "", ""}});
    EXPECT_EQ(body["code"], 1) << quick;
    EXPECT_EQ(body["data"]["text_all"],
              "the quick brown fox jumps over the lazy dog\npack my box with five dozen liquor "
              "jugs now\n");
    EXPECT_EQ(body["data"]["lines"], json::parse(kTwoLines)["lines"]);  // no lineFeed, no lang
  }
}

TEST_F(ServiceTest, ImageFileWinsOverB64AndB64GetsThePngPrefix) {
  json body = post({{"image", kJpegBytes, "shot.jpg", "image/jpeg"},
                    {"b64", "QUJD", "", ""},
                    {"lang", "zh-Hans,zh-Hant,en-US", "", ""}});
  EXPECT_EQ(body["code"], 1);
  body = post({{"b64", "QUJD", "", ""}, {"lang", "fr-FR", "", ""}});
  EXPECT_EQ(body["code"], 1);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].lang, "zh-Hans,zh-Hant,en-US");
  // The file part's content type becomes the data URL's type, whereas bare b64 text is labelled as
  // PNG.
  EXPECT_EQ(calls_[0].dataurl, "data:image/jpeg;base64," + base64_encode(kJpegBytes));
  EXPECT_EQ(calls_[1].lang, "fr-FR");
  EXPECT_EQ(calls_[1].dataurl, "data:image/png;base64,QUJD");
}

TEST_F(ServiceTest, RequestFailuresAnswerCodeZero) {
  const std::string form = "application/x-www-form-urlencoded";
  EXPECT_EQ(post({{"lang", "en-US", "", ""}}), failure("image data not found"));
  EXPECT_EQ(post("b64=&lang=en-US", form), failure("image data not found"));
  EXPECT_EQ(post(R"({"b64":"QUJD","lang":"en-US"})", "application/json"),
            failure("form data not found"));
  EXPECT_EQ(post("b64=QUJD", "text/plain"), failure("form data not found"));
  // An unknown quick value refuses the whole form with the same message as an unreadable body.
  EXPECT_EQ(post("b64=QUJD&quick=sometimes&lang=en", form), failure("form data not found"));
  EXPECT_EQ(post("--x\r\n", "multipart/form-data"), failure("form data not found"));
  EXPECT_EQ(post({{"image", "abc", "", ""}, {"lang", "en-US", "", ""}}),
            failure("image must be sent as a file part"));
  EXPECT_EQ(post({{"b64", "QUJD", "", ""}}), failure("lang not found"));
  // No refused request reaches the engine.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ServiceTest, EngineFailuresReachTheClient) {
  // The error text holds a byte that is not valid UTF-8; it arrives replaced by the bytes on the
  // next line, so the JSON reply stays valid.
  reply_ = make_error("cannot decode image: bad\xff byte");
  EXPECT_EQ(post("b64=QUJD&lang=en-US", "application/x-www-form-urlencoded"),
            failure("cannot decode image: bad\xEF\xBF\xBD byte"));
  // An engine result that succeeds but is not JSON is still reported to the client as code 0.
  reply_ = std::string("Segmentation fault, not JSON");
  json body = post("b64=QUJD&lang=en-US", "application/x-www-form-urlencoded");
  EXPECT_EQ(body["code"], 0);
  EXPECT_EQ(body["msg"], "invalid engine output: not a JSON document");
}

TEST_F(ServiceTest, BodyLimitsAtAndPastTheEdges) {
  const std::size_t KiB = 1024;
  const std::string form = "application/x-www-form-urlencoded";
  const std::string prefix = "lang=en-US&b64=";
  struct Case {
    const char* name;
    std::function<json()> send;
    bool ok;
  };
  // With the default limits, a file part may be 1 MiB, a text part 8 KiB and a URL-encoded body 32
  // KiB, each probed at the limit and one byte past; a multipart body over 2 MiB is refused even
  // when the excess sits in fields the route ignores.
  const std::vector<Case> cases = {
      {"image part of 1 MiB",
       [&] {
         return post({{"image", std::string(KiB * KiB, 'i'), "a.png", "image/png"},
                      {"lang", "en", "", ""}});
       },
       true},
      {"image part of 1 MiB + 1",
       [&] {
         return post({{"image", std::string(KiB * KiB + 1, 'i'), "a.png", "image/png"},
                      {"lang", "en", "", ""}});
       },
       false},
      {"text part of 8 KiB",
       [&] {
         return post({{"b64", std::string(8 * KiB, 'b'), "", ""}, {"lang", "en", "", ""}});
       },
       true},
      {"text part of 8 KiB + 1",
       [&] {
         return post({{"b64", std::string(8 * KiB + 1, 'b'), "", ""}, {"lang", "en", "", ""}});
       },
       false},
      {"URL-encoded body of 32 KiB",
       [&] { return post(prefix + std::string(32 * KiB - prefix.size(), 'b'), form); }, true},
      {"URL-encoded body of 32 KiB + 1",
       [&] { return post(prefix + std::string(32 * KiB + 1 - prefix.size(), 'b'), form); }, false},
      {"multipart body over 2 MiB in ignored fields",
       [&] {
         // The image part alone stays under its own limit, so the refusal here comes only from the
         // total body size.
         return post({{"other", std::string(KiB * KiB + KiB, 'o'), "x.bin", "application/x"},
                      {"image", std::string(KiB * KiB - 1, 'i'), "a.png", "image/png"},
                      {"lang", "en", "", ""}});
       },
       false},
  };
  for (const auto& c : cases) {
    json body = c.send();
    // Every oversized body is reported as form data not found.
    if (c.ok)
      EXPECT_EQ(body["code"], 1) << c.name;
    else
      EXPECT_EQ(body, failure("form data not found")) << c.name;
    // The connection, or a fresh one, keeps working after a refused body.
    EXPECT_EQ(client_->Get("/")->status, 200) << c.name;
  }
}

TEST_F(ServiceTest, ConcurrentRequestsAreAllAnswered) {
  reply_ = kTwoLines;
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  // Twelve clients each send five posts, so 60 successes and 60 engine calls show that no request
  // was dropped or served twice.
  for (int t = 0; t < 12; ++t)
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", *server_->bound_port());
      c.set_tcp_nodelay(true);
      for (int i = 0; i < 5; ++i) {
        auto res = c.Post("/ocr", "b64=QUJD&lang=en-US", "application/x-www-form-urlencoded");
        if (res && json::parse(res->body)["code"] == 1) ++ok;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok, 60);
  EXPECT_EQ(calls_.size(), 60u);
}

TEST_F(ServiceTest, StalledClientLosesItsConnection) {
  // A one-second read time-out keeps the test short; start replaces the server made in SetUp.
  UploadLimits limits;
  limits.io_timeout = std::chrono::seconds(1);
  start(limits);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(*server_->bound_port()));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // The headers promise 100 body bytes but only seven follow, which leaves the server waiting in
  // the middle of the body.
  std::string partial =
      "POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 100\r\n\r\nlang=en";
  ASSERT_EQ(send(fd, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
  // The server answers or closes once the read time-out passes; it does not wait for ever.
  pollfd p{fd, POLLIN, 0};
  // Five seconds leaves room above the one-second time-out; poll returns 1 once the socket is
  // readable, by data or by close.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char buf[512];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) {
  }
  EXPECT_EQ(n, 0);  // closed by the server
  close(fd);
}

}  // namespace
}  // namespace vextral
