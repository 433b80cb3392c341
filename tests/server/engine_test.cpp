// The service with a real engine process: a stand-in script that pins down the engine's
// document, and the real engine `ocr` on a drawn picture when the build made it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "utils/engine/engine_runner.h"
#include "utils/files/files.h"
#include "utils/files/paths.h"
#include "utils/server/local_engine.h"
#include "utils/server/server.h"

namespace vextral {
namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Form posts in these tests send the picture as the field b64 and the language as lang, encoded in
// the URL style this type names.
const char* kForm = "application/x-www-form-urlencoded";

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array; it returns
    // null on failure, and the ASSERT then ends SetUp.
    char tmpl[] = "/tmp/vextral-engine-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override {
    // Drops the engine path that stand_in set before the directory holding its script is deleted.
    set_ocr_engine_path("");
    fs::remove_all(dir_);
  }
  // A stand-in engine: records its arguments one per line in args.<pid>, counts how many run at
  // once, waits `delay`, then prints `output` and exits with `code`.
  void stand_in(const std::string& output, int code, const char* delay = "0") {
    // The script prints this file with cat, so the output needs no shell quoting inside the
    // script.
    std::ofstream(dir_ / "output") << output;
    fs::path script = dir_ / "ocr";
    // The counter in running is changed only while the script holds flock on descriptor 9. Each
    // start appends the new count to seen, so the largest number there is the most engines that
    // ran at once.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "d='" << dir_.string() << "'\n"
                          << "printf '%s\\n' \"$@\" > \"$d/args.$$\"\n"
                          << "exec 9>\"$d/lock\"\n"
                          << "flock 9; n=$(cat \"$d/running\" 2>/dev/null || echo 0); n=$((n+1));"
                             " echo $n > \"$d/running\"; echo $n >> \"$d/seen\"; flock -u 9\n"
                          << "sleep " << delay << "\n"
                          << "flock 9; n=$(cat \"$d/running\"); echo $((n-1)) > \"$d/running\";"
                             " flock -u 9\n"
                          << "cat \"$d/output\"\n"
                          << "exit " << code << "\n";
    // owner_all includes the execute bit, so the server can run the script directly.
    fs::permissions(script, fs::perms::owner_all);
    set_ocr_engine_path(script.string());
  }
  std::vector<std::string> recorded_args() {
    // Returns the first args.* file found. Directory order is unspecified, so this is only exact
    // when one engine ran.
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind("args.", 0) != 0) continue;
      std::ifstream in(entry.path());
      std::vector<std::string> args;
      for (std::string line; std::getline(in, line);) args.push_back(line);
      return args;
    }
    return {};
  }
  // Gives 0 when no engine started, because seen is then missing.
  int most_at_once() {
    std::ifstream in(dir_ / "seen");
    int most = 0;
    for (int n; in >> n;) most = std::max(most, n);
    return most;
  }
  std::unique_ptr<Server> serve() {
    // Port 0 lets the system pick a free port; tests read it back through bound_port.
    auto server = std::make_unique<Server>(local_engine());
    server->launch(0, *IpAddress::parse("127.0.0.1"));
    return server;
  }

  fs::path dir_;
};

TEST_F(EngineTest, StandInEngineGetsTheFourArgumentsAndShapesTheAnswer) {
  stand_in(R"({"lines":[{"text":"Hello reader","confidence":0.5,)"
           R"("boundingBox":[[0,0],[120,18]]}],)"
           "\n"
           R"("size":[120,18]})",
           0);
  auto server = serve();
  httplib::Client client("127.0.0.1", *server->bound_port());
  auto res = client.Post("/ocr", "lang=en-US&b64=QUJD", kForm);
  ASSERT_TRUE(res);
  // The service adds lineFeed and lang "eng" to each line and joins the texts with newlines into
  // text_all. It wraps the reply as code 1 with msg "success".
  EXPECT_EQ(res->body,
            R"({"code":1,"data":{"lines":[{"boundingBox":[[0,0],[120,18]],"confidence":0.5,)"
            R"("text":"Hello reader","lineFeed":true,"lang":"eng"}],"size":[120,18],)"
            R"("text_all":"Hello reader\n"},"msg":"success"})");
  // The language is passed through unchanged, and b64 becomes a PNG data URL.
  EXPECT_EQ(recorded_args(),
            (std::vector<std::string>{"-l", "en-US", "-d", "data:image/png;base64,QUJD"}));
}

TEST_F(EngineTest, EngineFailureMessageIsTrimmed) {
  stand_in("\n  cannot decode the picture  \n", 3);
  auto server = serve();
  httplib::Client client("127.0.0.1", *server->bound_port());
  auto res = client.Post("/ocr", "lang=en-US&b64=QUJD", kForm);
  ASSERT_TRUE(res);
  // The engine's output is trimmed of surrounding spaces and newlines and becomes msg, with code 0
  // and data null.
  EXPECT_EQ(res->body, R"({"code":0,"data":null,"msg":"cannot decode the picture"})");
}

TEST_F(EngineTest, ConcurrentRequestsWaitForAnEngineAndAllGetAnswers) {
  // The shared gate sized to two places whatever the machine, and one request more than that.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EngineGate::shared().set_capacity(2);
  stand_in(R"({"lines":[],"size":null})", 0, "0.5");
  auto server = serve();
  const int requests = 3;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < requests; ++i)
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", *server->bound_port());
      auto res = c.Post("/ocr", "lang=en-US&b64=QUJD", kForm);
      if (res && res->body ==
                     R"({"code":1,"data":{"lines":[],"size":null,"text_all":""},"msg":"success"})")
        ++answered;
    });
  for (auto& t : clients) t.join();
  // Puts the gate back to the core count before the checks, so later tests see the usual capacity.
  EngineGate::shared().set_capacity(cores);
  EXPECT_EQ(answered, requests);
  // Two engines ran together (the service does not run them one by one), never three.
  EXPECT_EQ(most_at_once(), 2);
}

TEST(RealEngine, RecognisesADrawnParagraph) {
  set_ocr_engine_path("");
  // Skips the test when the build has put no engine at the default path.
  if (!fs::exists(ocr_engine_path())) GTEST_SKIP() << "no engine at " << ocr_engine_path();
  auto picture = read_file_raw(fs::path(VEXTRAL_SERVER_FIXTURES) / "paragraph.png");
  ASSERT_TRUE(picture.ok());
  Server server(local_engine());
  server.launch(0, *IpAddress::parse("127.0.0.1"));
  httplib::Client client("127.0.0.1", *server.bound_port());
  client.set_read_timeout(120, 0);
  auto res = client.Post(
      "/ocr", {{"image", *picture, "paragraph.png", "image/png"}, {"lang", "en-US", "", ""}});
  ASSERT_TRUE(res);
  json body = json::parse(res->body);
  ASSERT_EQ(body["code"], 1) << res->body;
  std::string text = body["data"]["text_all"];
  EXPECT_NE(text.find("machine and answers"), std::string::npos) << text;  // one paragraph
}

}  // namespace
}  // namespace vextral
