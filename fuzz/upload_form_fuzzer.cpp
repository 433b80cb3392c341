// Raw HTTP requests against the upload service on loopback, with an engine function that
// answers a fixed document: the server library, the caller check and the form reader together.
// The first input byte picks the target: even bytes a whole request sent on a connection, odd
// bytes a URL-encoded body alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "utils/server/server.h"
#include "utils/server/upload_form.h"

namespace {

vextral::Server* service() {
  static vextral::Server* server = [] {
    spdlog::set_level(spdlog::level::off);
    auto* s = new vextral::Server([](const std::string&, const std::string&,
                                     const vextral::EngineJob&) -> vextral::Result<std::string> {
      return std::string(
          R"({"lines":[{"text":"fuzz","confidence":1,"boundingBox":[[0,0],[40,10]]}],"size":null})");
    });
    vextral::UploadLimits limits;
    // Small limits reach the edges with small inputs.
    limits.urlencoded_body = 256;
    limits.multipart_body = 1024;
    limits.image_part = 512;
    limits.text_part = 64;
    limits.drain_max = 4096;
    limits.io_timeout = std::chrono::seconds(1);
    limits.body_deadline = std::chrono::seconds(1);
    s->set_limits(limits);
    s->launch(0, *vextral::IpAddress::parse("127.0.0.1"));
    return s;
  }();
  return server;
}

// Sends the request, ends the sending side, and reads the answer until the server closes.
void exchange(int port, std::string_view request) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    std::size_t sent = 0;
    while (sent < request.size()) {
      ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 3000) != 1 || recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    exchange(*service()->bound_port(), rest);
  else
    (void)vextral::parse_urlencoded_upload(rest);
  return 0;
}
