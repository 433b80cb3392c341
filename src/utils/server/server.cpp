#include "utils/server/server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>

#include "states/app_context.h"
#include "utils/server/local_engine.h"

namespace vextral {
namespace {

// Connections are served by a thread each; engines are bounded separately by the engine gate,
// so more connection threads than cores only let waiting requests queue for an engine instead
// of behind a busy connection.
std::size_t connection_threads() {
  return std::max<std::size_t>(16, 4 * std::max(1u, std::thread::hardware_concurrency()));
}

// SO_REUSEADDR only: the library's default adds SO_REUSEPORT, which lets a second socket share
// the port and hides "port in use".
void socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// The library listens with a backlog of 5, so a burst of more new connections than that sees
// dropped handshakes and one-second retries. Listening again on the bound socket raises it.
void raise_backlog(socket_t sock) {
  if (sock >= 0) ::listen(sock, SOMAXCONN);
}

}  // namespace

struct Server::Instance {
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> finished{false};
  int bound_port = 0;

  ~Instance() {
    http.stop();
    if (thread.joinable()) thread.join();
  }
};

Server::Server(EngineFn engine) : engine_(std::move(engine)) {}

Server::~Server() {
  stop();
  stopping_.clear();  // joins
}

std::optional<int> Server::bound_port() const {
  if (!shutdown_) return std::nullopt;
  return shutdown_->bound_port;
}

void Server::reap_finished() {
  std::erase_if(stopping_, [](const auto& i) { return i->finished.load(); });
}

void Server::launch(std::uint64_t port, const IpAddress& addr) {
  reap_finished();
  auto inst = std::make_shared<Instance>();
  httplib::Server& http = inst->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(connection_threads()); };
  socket_t listening = -1;
  http.set_socket_options([&listening](socket_t sock) {
    socket_options(sock);
    listening = sock;
  });
  // A client that stops sending or reading loses its connection instead of holding a thread.
  http.set_read_timeout(limits_.io_timeout);
  http.set_write_timeout(limits_.io_timeout);
  http.set_keep_alive_timeout(std::min<time_t>(5, limits_.io_timeout.count()));
  // Answers go out in one piece; without this, small writes wait for delayed ACKs.
  http.set_tcp_nodelay(true);
  http.set_payload_max_length(limits_.multipart_body);
  register_upload_routes(http, engine_, limits_);

  const int port16 = static_cast<int>(port & 0xFFFF);
  const std::string host = addr.to_string();
  // An instance still running would keep its port and could never be stopped once its handle
  // is replaced, so it stops first.
  stop();
  port_ = port;
  addr_ = addr;
  int bound =
      port16 == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port16) ? port16 : -1);
  if (bound < 0) {
    spdlog::error("upload service cannot listen on {}:{}", host, port16);
    return;
  }
  raise_backlog(listening);
  http.set_socket_options(socket_options);  // the callback above refers to this frame
  inst->bound_port = bound;
  inst->thread = std::thread([raw = inst.get()] {
    raw->http.listen_after_bind();
    raw->finished = true;
  });
  // Ready to serve once the accept loop runs; a stop before that would be lost.
  while (!http.is_running() && !inst->finished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  spdlog::info("upload service listening on {}:{}", host, bound);
  shutdown_ = std::move(inst);
}

void Server::stop() {
  if (!shutdown_) return;
  shutdown_->http.stop();
  stopping_.push_back(std::move(shutdown_));
  reap_finished();
}

void Server::init(AppContext& app) {
  ServeConfig c = read_serve_config(app);
  if (c.enable) launch(c.port, c.addr);
}

void Server::start(AppContext& app) {
  ServeConfig c = read_serve_config(app);
  launch(c.port, c.addr);
}

void Server::reload(AppContext& app, std::optional<IpAddress> new_addr,
                    std::optional<std::uint64_t> new_port) {
  if (new_addr && *new_addr == addr_) return;
  if (new_port && *new_port == port_) return;
  stop();
  ServeConfig c = read_serve_config(app);
  if (!c.enable) return;
  if (new_addr)
    launch(c.port, *new_addr);
  else if (new_port)
    launch(*new_port, c.addr);
}

void init_upload_service(AppContext& app, EngineFn engine) {
  if (!engine) engine = local_engine();
  std::lock_guard<std::mutex> lock(app.server.mutex);
  if (!app.server.server)
    app.server.server = {new Server(std::move(engine)), [](Server* s) { delete s; }};
  app.server.server->init(app);
}

}  // namespace vextral
