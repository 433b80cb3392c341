// Raw HTTP requests through the embedded server's request handling and the upload routes, with
// an engine that answers a fixed document; no socket is involved. The first input byte picks the
// target: even bytes a whole request, odd bytes a URL-encoded body alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include "utils/server/upload_form.h"
#include "utils/server/upload_routes.h"

namespace {

class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : in_(in) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, std::size_t size) override {
    std::size_t n = std::min(size, in_.size() - pos_);
    std::copy_n(in_.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, std::size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 1;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 2;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

// Gives the fuzzer the server's per-request entry point.
class FuzzServer : public httplib::Server {
 public:
  FuzzServer() {
    spdlog::set_level(spdlog::level::off);
    vextral::UploadLimits limits;
    // Small limits reach the edges with small inputs.
    limits.urlencoded_body = 256;
    limits.multipart_body = 1024;
    limits.image_part = 512;
    limits.text_part = 64;
    limits.drain_max = 4096;
    set_payload_max_length(limits.multipart_body);
    vextral::register_upload_routes(
        *this,
        [](const std::string&, const std::string&) -> vextral::Result<std::string> {
          return std::string(
              R"({"lines":[{"text":"fuzz","confidence":1,"boundingBox":[[0,0],[40,10]]}],"size":null})");
        },
        limits);
  }
  void handle(std::string_view request) {
    MemoryStream stream(request);
    bool closed = false;
    for (int i = 0; i < 4 && !closed; ++i)
      process_request(stream, false, closed, [](httplib::Request&) {});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzServer server;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    server.handle(rest);
  else
    (void)vextral::parse_urlencoded_upload(rest);
  return 0;
}
