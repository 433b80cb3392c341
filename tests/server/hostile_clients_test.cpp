// The upload service against clients that do not play by the rules: endless request lines and
// headers, a body sent after its refusal, slow and idle connections, web pages, and clients that
// leave before their answer. Raw sockets, so that the client does exactly what the probe says.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "utils/server/request_guard.h"
#include "utils/server/server.h"

namespace vextral {
namespace {

using namespace std::chrono_literals;

const std::string kEmptyDocument = R"({"lines":[],"size":null})";
const std::string kRecognised =
    R"({"code":1,"data":{"lines":[],"size":null,"text_all":""},"msg":"success"})";

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends as much of `data` as the peer takes; stops at the first failure (the peer closed).
std::size_t send_some(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

// Everything the peer sends until it closes or stays quiet for `quiet`.
std::string receive(int fd, std::chrono::milliseconds quiet) {
  std::string in;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) != 1) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  return in;
}

bool closed_by_peer(int fd, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  char buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
  }
  return false;
}

int open_descriptors() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++count;
  closedir(d);
  return count;
}

class HostileClients : public ::testing::Test {
 protected:
  void start(UploadLimits limits = {}) {
    server_ = std::make_unique<Server>([this](const std::string&, const std::string&,
                                              const EngineJob& job) -> Result<std::string> {
      std::unique_lock<std::mutex> lock(mutex_);
      if (hold_engine_) released_.wait(lock, [this] { return !hold_engine_; });
      wanted_.push_back(!job.still_wanted || job.still_wanted());
      return kEmptyDocument;
    });
    server_->set_limits(limits);
    server_->launch(0, *IpAddress::parse("127.0.0.1"));
    ASSERT_TRUE(server_->bound_port());
    port_ = *server_->bound_port();
  }
  void release_engine() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_engine_ = false;
    }
    released_.notify_all();
  }
  // GET "/" from a well-behaved client, with a generous time-out.
  bool home_answers() {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(3);
    c.set_read_timeout(3);
    auto res = c.Get("/");
    return res && res->status == 200 && res->body == R"({"code":1,"data":null,"msg":"success"})";
  }
  std::string ocr_request(const std::string& extra_headers, const std::string& body) {
    return "POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" +
           extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  std::unique_ptr<Server> server_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_engine_ = false;
  std::vector<bool> wanted_;
};

TEST_F(HostileClients, EndlessRequestLineOrHeadersAreCutOffEarly) {
  start();
  const std::string endless_line = "GET /" + std::string(8 << 20, 'a');
  std::string headers = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  while (headers.size() < (8u << 20)) headers += "X-Filler: " + std::string(100, 'b') + "\r\n";
  const std::string endless_headers = std::move(headers);
  for (const std::string* probe : {&endless_line, &endless_headers}) {
    int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    // The server stops reading long before 8 MiB: it answers with an error status and closes.
    std::size_t sent = send_some(fd, *probe);
    EXPECT_LT(sent, probe->size());
    std::string answer = receive(fd, 2000ms);
    if (!answer.empty()) EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << answer.substr(0, 80);
    close(fd);
    EXPECT_TRUE(home_answers());
  }
}

TEST_F(HostileClients, BodyAfterARefusalIsNeverReadAsARequest) {
  UploadLimits limits;
  limits.drain_max = 1 << 20;
  start(limits);
  int fd = connect_to(port_);
  ASSERT_GE(fd, 0);
  // Declared far beyond what the service drains: refused unread.
  std::string head =
      "POST /ocr HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 209715200\r\n\r\n";
  ASSERT_EQ(send_some(fd, head), head.size());
  std::string answer = receive(fd, 2000ms);
  EXPECT_NE(answer.find(R"({"code":0,"data":null,"msg":"form data not found"})"), std::string::npos)
      << answer;
  // The "body" carries a request of its own, then an endless line; neither is taken up.
  std::string smuggled = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + std::string(32 << 20, 'x');
  std::size_t sent = send_some(fd, smuggled);
  EXPECT_LT(sent, smuggled.size());
  EXPECT_EQ(receive(fd, 500ms).find("HTTP/1.1 200"), std::string::npos);
  close(fd);
  EXPECT_TRUE(home_answers());
}

TEST_F(HostileClients, SlowClientsDoNotHoldUpOthers) {
  start();
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) {
    int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    send_some(fd, "GET / HT");  // and nothing more for now
    slow.push_back(fd);
  }
  // Each sends one more byte now and then; every well-behaved request meanwhile is answered.
  for (int round = 0; round < 3; ++round) {
    for (int fd : slow) send_some(fd, "T");
    EXPECT_TRUE(home_answers()) << "round " << round;
    std::this_thread::sleep_for(200ms);
  }
  for (int fd : slow) close(fd);
}

TEST_F(HostileClients, IdleConnectionsAreCappedBelowTheDescriptorLimit) {
  UploadLimits limits;
  limits.max_connections = 32;
  start(limits);
  const int before = open_descriptors();
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    int fd = connect_to(port_);
    if (fd >= 0) idle.push_back(fd);
  }
  std::this_thread::sleep_for(300ms);
  // Our 200 client ends, and at most the cap of server ends (plus the library's own few).
  EXPECT_LE(open_descriptors() - before, 200 + 32 + 4);
  for (int fd : idle) close(fd);
  EXPECT_TRUE(home_answers());
  EXPECT_GT(connection_budget(), 32u);
}

TEST_F(HostileClients, WebPagesAndForeignHostNamesAreRefused) {
  start();
  struct Case {
    const char* headers;
    bool allowed;
  };
  const Case cases[] = {
      {"Host: 127.0.0.1\r\n", true},
      {"Host: localhost:8888\r\n", true},
      {"Host: [::1]:8888\r\n", true},
      {"", true},  // HTTP/1.0 without Host
      {"Host: evil.example:8888\r\n", false},
      {"Host: 127.0.0.1.evil.example\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:8888\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: null\r\n", false},
  };
  for (const auto& c : cases) {
    int fd = connect_to(port_);
    ASSERT_GE(fd, 0);
    std::string body = "b64=QUJD&lang=en-US";
    std::string req = std::string("POST /ocr HTTP/1.0\r\n") + c.headers +
                      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
    send_some(fd, req);
    std::string answer = receive(fd, 3000ms);
    close(fd);
    if (c.allowed) {
      EXPECT_NE(answer.find(kRecognised), std::string::npos) << c.headers << answer;
    } else {
      EXPECT_EQ(answer.find(" 403 Forbidden\r\n"), 8u) << c.headers << answer;
      EXPECT_NE(answer.find(std::string(kRefusedCaller)), std::string::npos);
    }
  }
  EXPECT_EQ(wanted_.size(), 4u);  // only the allowed ones reached the engine
}

TEST_F(HostileClients, UploadsBeyondTheActiveLimitWaitAndAreAllAnswered) {
  UploadLimits limits;
  limits.max_active_uploads = 1;
  start(limits);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  const std::string image(200 * 1024, 'i');
  for (int i = 0; i < 6; ++i)
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", port_);
      auto res = c.Post("/ocr", {{"image", image, "a.png", "image/png"}, {"lang", "en", "", ""}});
      if (res && res->body == kRecognised)
        ++answered;
      else
        ADD_FAILURE() << (res ? res->body : httplib::to_string(res.error()));
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, 6);
}

TEST(RequestGuard, HostsThatNameThisMachine) {
  const std::pair<const char*, bool> hosts[] = {
      {"127.0.0.1", true},
      {"192.168.1.20:8888", true},
      {"[::1]", true},
      {"LOCALHOST", true},
      {"[fe80::1]:80", true},
      {"::1", false},
      {"[127.0.0.1]", false},
      {"localhost:99999", false},
      {"localhost:", false},
      {"rebind.example", false},
      {"", false},
      {"127.1", false},
  };
  for (const auto& [host, want] : hosts)
    EXPECT_EQ(allowed_caller(host, std::nullopt), want) << host;
  EXPECT_FALSE(allowed_caller("127.0.0.1", "http://127.0.0.1"));
  EXPECT_TRUE(allowed_caller(std::nullopt, std::nullopt));
}

TEST_F(HostileClients, JobOfAClientThatLeftIsNotStarted) {
  hold_engine_ = true;
  start();
  // The first request occupies the engine; the second's client leaves while it waits.
  std::thread first([this] {
    int fd = connect_to(port_);
    send_some(fd, ocr_request("", "b64=QUJD&lang=en-US"));
    receive(fd, 5000ms);
    close(fd);
  });
  int gone = connect_to(port_);
  ASSERT_GE(gone, 0);
  std::this_thread::sleep_for(200ms);
  send_some(gone, ocr_request("", "b64=QUJD&lang=en-US"));
  std::this_thread::sleep_for(300ms);
  close(gone);
  std::this_thread::sleep_for(200ms);
  release_engine();
  first.join();
  std::this_thread::sleep_for(300ms);
  std::lock_guard<std::mutex> lock(mutex_);
  ASSERT_EQ(wanted_.size(), 2u);
  EXPECT_NE(wanted_[0], wanted_[1]);  // the waiting client is still wanted, the one that left not
}

}  // namespace
}  // namespace vextral
