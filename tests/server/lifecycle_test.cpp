// Starting, stopping and moving the service through Server's operations and the settings
// listener, against a settings file in a temporary data folder.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "states/app_context.h"
#include "utils/server/server.h"
#include "utils/server/settings_listener.h"

namespace vextral {
namespace {

using json = nlohmann::json;

// A loopback socket bound to a free port; listening when asked. Closing it frees the port.
struct PortHolder {
  int fd = -1;
  int port = 0;
  explicit PortHolder(bool listening) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    if (listening) listen(fd, 1);
  }
  ~PortHolder() { close(fd); }
};

int free_port() {
  return PortHolder(false).port;
}

bool answers(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(1);
  auto res = c.Get("/");
  return res && res->status == 200 && res->body == R"({"code":1,"data":null,"msg":"success"})";
}

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vextral-server-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    app_.data_dir = tmpl;
    port_a_ = free_port();
    port_b_ = free_port();
  }
  void TearDown() override {
    app_.server.server.reset();
    std::filesystem::remove_all(app_.data_dir);
  }
  void write_settings(const json& settings) {
    std::ofstream(app_.data_dir / "settings.json") << settings.dump();
  }
  json settings(bool on, int port) {
    return {
        {"should_serve_local", on}, {"serve_local_port", port}, {"serve_local_addr", "127.0.0.1"}};
  }
  void emit(const std::string& key, const json& value, const std::string& path = "settings.json") {
    app_.listeners.emit("store://change",
                        json{{"path", path}, {"key", key}, {"value", value}}.dump());
  }
  Server& server() { return *app_.server.server; }
  void init() {
    init_upload_service(
        app_, [](const std::string&, const std::string&, const EngineJob&) -> Result<std::string> {
          return std::string(R"({"lines":[],"size":null})");
        });
  }

  AppContext app_;
  int port_a_ = 0, port_b_ = 0;
};

TEST_F(LifecycleTest, InitListensOnlyWhenSwitchedOn) {
  write_settings({{"serve_local_port", port_a_}, {"serve_local_addr", "127.0.0.1"}});
  init();
  EXPECT_FALSE(server().running());
  EXPECT_FALSE(answers(port_a_));

  write_settings(settings(true, port_a_));
  app_.server.server.reset();
  init();
  EXPECT_TRUE(answers(port_a_));
}

TEST_F(LifecycleTest, ReloadMovesOnlyOnANewValue) {
  write_settings(settings(true, port_a_));
  init();
  server().start(app_);  // a second start replaces the first instance rather than orphaning it
  ASSERT_TRUE(answers(port_a_));

  server().reload(app_, std::nullopt, port_a_);  // same port: nothing happens
  EXPECT_TRUE(answers(port_a_));

  server().reload(app_, std::nullopt, port_b_);
  EXPECT_FALSE(answers(port_a_));
  EXPECT_TRUE(answers(port_b_));
  EXPECT_EQ(server().port(), static_cast<std::uint64_t>(port_b_));

  server().stop();
  EXPECT_FALSE(answers(port_b_));
  // The record describes the last launch, so repeating its port does nothing even when stopped.
  server().reload(app_, std::nullopt, port_b_);
  EXPECT_FALSE(server().running());

  // A new address with the switch on: relaunch there with the file's port.
  server().reload(app_, IpAddress::parse("::1"), std::nullopt);
  EXPECT_TRUE(server().running());
  EXPECT_EQ(server().bound_port(), port_a_);
  httplib::Client v6("::1", port_a_);
  auto res = v6.Get("/");
  EXPECT_TRUE(res && res->status == 200);

  // With the switch off a reload only stops; the record keeps the last launch's values.
  write_settings(settings(false, port_a_));
  server().reload(app_, IpAddress::parse("127.0.0.1"), std::nullopt);
  EXPECT_FALSE(server().running());
  EXPECT_EQ(server().addr().to_string(), "::1");
}

TEST_F(LifecycleTest, SettingsListenerAppliesTheThreeKeys) {
  write_settings(settings(true, port_a_));
  init();
  start_settings_listener(app_);
  ASSERT_TRUE(answers(port_a_));

  // Ignored: another store file, payloads that are absent or not JSON, keys that are no text,
  // other keys.
  emit("should_serve_local", false, "other.json");
  app_.listeners.emit("store://change", std::nullopt);
  app_.listeners.emit("store://change", "not json");
  app_.listeners.emit("store://change", R"({"path":"settings.json","key":1,"value":false})");
  emit("capture_mode", "general");
  EXPECT_TRUE(answers(port_a_));

  emit("serve_local_port", port_b_);
  EXPECT_TRUE(answers(port_b_));
  EXPECT_FALSE(answers(port_a_));

  emit("should_serve_local", nullptr);
  EXPECT_FALSE(server().running());
  emit("should_serve_local", true);
  EXPECT_TRUE(answers(port_a_));  // the file's port
  emit("should_serve_local", "true");
  EXPECT_FALSE(server().running());

  // A port that is no integer means 8888 (recorded even if 8888 is busy on this machine); an
  // address that is no IP literal means 0.0.0.0.
  emit("should_serve_local", true);
  emit("serve_local_port", "9000");
  EXPECT_EQ(server().port(), 8888u);
  emit("serve_local_addr", "localhost");
  EXPECT_EQ(server().addr().to_string(), "0.0.0.0");
  EXPECT_EQ(server().bound_port(), port_a_);
  EXPECT_TRUE(answers(port_a_));
}

TEST_F(LifecycleTest, PortInUseIsLoggedAndLeavesTheServiceStopped) {
  PortHolder taken(true);
  write_settings(settings(true, taken.port));
  init();
  EXPECT_FALSE(server().running());
  EXPECT_EQ(server().port(), static_cast<std::uint64_t>(taken.port));
  // The next change tries again.
  server().reload(app_, std::nullopt, port_b_);
  EXPECT_TRUE(answers(port_b_));
}

}  // namespace
}  // namespace vextral
