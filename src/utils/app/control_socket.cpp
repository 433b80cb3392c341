/*
 * Serves the control socket: start() clears a stale socket file, binds a GIO threaded socket
 * service to the path and hooks on_run, which passes each connection to serve() on a service
 * thread. serve() refuses peers of another user, reads one command line, hands a known command to
 * the handler and writes a one-line answer. The destructor stops the service before removing the
 * socket file, and removes it only when start() got as far as binding it.
 */
#include "utils/app/control_socket.h"

#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace vextral {

namespace {

// Applied by serve() to each accepted socket, so a client that connects and stays silent holds a
// service thread for at most five seconds.
constexpr int kTimeoutSeconds = 5;
// Longer than either command; a line that reaches 64 bytes before its newline is rejected as too
// long.
constexpr gsize kMaxLine = 64;

std::string gerror_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// One line of at most kMaxLine bytes, without its newline.
Result<std::string> read_line(GInputStream* in) {
  std::string line;
  char c;
  GError* error = nullptr;
  while (line.size() < kMaxLine) {
    gssize n = g_input_stream_read(in, &c, 1, nullptr, &error);
    if (n < 0) return make_error(gerror_text(error));
    // End of stream also ends the line, so a client that closes without sending a newline still
    // has its command read.
    if (n == 0 || c == '\n') return line;
    line += c;
  }
  return make_error("line too long");
}

void write_text(GOutputStream* out, const std::string& text) {
  g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
}

bool socket_answers(const std::filesystem::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // Only a listening socket accepts the connection; a leftover file with no listener makes
  // connect() fail.
  bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

}  // namespace

ControlServer::ControlServer(std::filesystem::path path, Handler handler)
    : path_(std::move(path)), handler_(std::move(handler)) {}

Result<std::unique_ptr<ControlServer>> ControlServer::start(const std::filesystem::path& path,
                                                            Handler handler) {
  // Built with new because the constructor is private. On any early return below, the server is
  // destroyed with bound_ still false, so its destructor leaves the file at `path` alone.
  std::unique_ptr<ControlServer> server(new ControlServer(path, std::move(handler)));
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // A socket file nobody answers on is left from a copy that ended; one that answers belongs to
  // a copy with another single-instance lock (another cache folder) and is not taken from it.
  if (std::filesystem::exists(path, ec)) {
    if (socket_answers(path)) return make_error("another copy listens on " + path.string());
    std::filesystem::remove(path, ec);
  }
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  server->service_ = g_threaded_socket_service_new(2);
  GError* error = nullptr;
  gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(server->service_), address,
                                                 G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                                 nullptr, nullptr, &error);
  g_object_unref(address);
  if (!added) return make_error("control socket " + path.string() + ": " + gerror_text(error));
  // Owner only (the runtime folder is private already); the peer check in serve() is what
  // really guards it.
  chmod(path.c_str(), 0600);
  // Set only once the address is bound, so the destructor never removes a socket file that another
  // copy is listening on.
  server->bound_ = true;
  g_signal_connect(server->service_, "run", G_CALLBACK(on_run), server.get());
  g_socket_service_start(server->service_);
  return server;
}

ControlServer::~ControlServer() {
  if (service_) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_signal_handlers_disconnect_by_data(service_, this);
    g_object_unref(service_);
  }
  std::error_code ec;
  if (bound_) std::filesystem::remove(path_, ec);
}

gboolean ControlServer::on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                               gpointer self) {
  static_cast<ControlServer*>(self)->serve(connection);
  return TRUE;
}

void ControlServer::serve(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, kTimeoutSeconds);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GError* error = nullptr;
  GCredentials* peer = g_socket_get_credentials(socket, &error);
  // Credentials that cannot be read give uid -1, which does not match getuid(), so such a peer is
  // refused.
  uid_t uid = peer ? g_credentials_get_unix_user(peer, nullptr) : static_cast<uid_t>(-1);
  if (peer) g_object_unref(peer);
  g_clear_error(&error);
  if (uid != getuid()) {
    spdlog::warn("control socket: connection of user {} refused", static_cast<long>(uid));
    return;  // closed without an answer
  }
  auto line = read_line(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  // A read error, or a line that is too long, closes the connection without an answer.
  if (!line) return;
  if (*line != "capture" && *line != "show") {
    write_text(out, "error: unknown command\n");
    return;
  }
  spdlog::info("control socket: {}", *line);
  write_text(out, handler_(*line) ? "ok\n" : "error: not accepted\n");
}

}  // namespace vextral
