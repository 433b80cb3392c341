/*
 * Client side of the control socket through which a second start passes "capture" or "show" to the
 * copy already running. send_control_command writes one line and reads a one-line answer; only
 * "ok" counts as success. send_to_running_copy retries that exchange for a while, since the
 * running copy may still be opening its socket. forward_second_start picks the command from the
 * command-line flags.
 */
#include "utils/app/control_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "utils/files/os_error.h"
#include "utils/files/paths.h"

namespace vextral {

namespace {

// A single deadline set from this value covers both the send and the reply, so one exchange lasts
// at most about five seconds.
constexpr int kTimeoutMs = 5000;
// Caps the answer so a peer that never sends a newline cannot grow it without end.
constexpr std::size_t kMaxLine = 64;

// Closes the descriptor on every way out.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// Waits until `fd` is ready for `events`, at most until `deadline`. False: time out or error.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::filesystem::path control_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Uses the per-user runtime folder when set; otherwise falls back to the locks folder in the
  // cache, next to the single-instance lock.
  if (runtime && *runtime) return std::filesystem::path(runtime) / "com.quorv.vextral.control";
  return user_cache_dir() / "locks" / "com.quorv.vextral.control";
}

Status send_control_command(const std::filesystem::path& path, const std::string& command) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // ">=" leaves room for the terminating NUL that snprintf writes.
  if (path.native().size() >= sizeof address.sun_path)
    return make_error("the socket path is too long: " + path.string());
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  Socket s{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (s.fd < 0) return make_error(os_error_text(errno));
  // A Unix socket connects at once or not at all: no wait is needed here.
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return make_error(os_error_text(errno));

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  std::string text = command + "\n";
  // send may write only part of the line, so the loop resumes at the first unsent byte.
  for (std::size_t sent = 0; sent < text.size();) {
    if (!wait_for(s.fd, POLLOUT, deadline)) return make_error("no answer");
    // MSG_NOSIGNAL turns a peer that closed early into an EPIPE error instead of a SIGPIPE that
    // would end this process.
    ssize_t n = ::send(s.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return make_error(os_error_text(errno));
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  for (;;) {
    if (!wait_for(s.fd, POLLIN, deadline)) return make_error("no answer");
    char c;
    ssize_t n = ::recv(s.fd, &c, 1, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return make_error(os_error_text(errno));
    }
    // End of stream and a newline both end the answer; an empty answer means the peer closed
    // without replying.
    if (n == 0 || c == '\n') break;
    if (answer.size() == kMaxLine) return make_error("line too long");
    answer += c;
  }
  if (answer == "ok") return ok_status();
  return make_error(answer.empty() ? "the running copy refused the connection" : answer);
}

Status send_to_running_copy(const std::string& command) {
  auto path = control_socket_path();
  Status sent = make_error("not sent");
  // Up to 20 attempts 250 ms apart: at least five seconds of pauses, plus the time each failed
  // attempt takes.
  for (int attempt = 0; attempt < 20; ++attempt) {
    sent = send_control_command(path, command);
    if (sent) return sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return make_error("the running copy did not answer on " + path.string() + ": " + sent.error());
}

Status forward_second_start(bool capture, bool show) {
  if (!capture && !show) return ok_status();
  // When both flags are given, "capture" wins and "show" is not sent.
  return send_to_running_copy(capture ? "capture" : "show");
}

}  // namespace vextral
