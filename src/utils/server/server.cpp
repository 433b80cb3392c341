/*
 * Keeps at most one running UploadDaemon and moves stopped ones into stopping_ until they report
 * finished, so a restart does not wait on recognitions still in progress. init, start, stop and
 * reload map settings changes onto launch and stop. init_upload_service creates the Server once
 * inside AppContext, under its lock.
 */
#include "utils/server/server.h"

#include <spdlog/spdlog.h>

#include "states/app_context.h"
#include "utils/server/local_engine.h"

namespace vextral {

Server::Server(EngineFn engine) : engine_(std::move(engine)) {}

Server::~Server() {
  // stop first moves the running instance into stopping_, so the clear below covers that instance
  // too.
  stop();
  stopping_.clear();  // waits for their recognitions
}

std::optional<int> Server::bound_port() const {
  if (!running_) return std::nullopt;
  return running_->port();
}

void Server::reap_finished() {
  std::erase_if(stopping_, [](const auto& d) { return d->finished(); });
}

void Server::launch(std::uint64_t port, const IpAddress& addr) {
  reap_finished();
  // Only the low 16 bits reach the daemon: 65616 becomes port 80, while port_ still records 65616.
  const int port16 = static_cast<int>(port & 0xFFFF);
  // An instance still running would keep its port and could never be stopped once its handle
  // is replaced, so it stops first.
  stop();
  // port_ and addr_ are recorded even when the start below fails, so a later reload with the same
  // value returns without relaunching.
  port_ = port;
  addr_ = addr;
  auto daemon = UploadDaemon::start(addr, port16, engine_, limits_);
  if (!daemon) {
    spdlog::error("upload service: {}", daemon.error());
    return;
  }
  running_ = std::move(*daemon);
  spdlog::info("upload service listening on {}:{}", addr.to_string(), running_->port());
}

void Server::stop() {
  if (!running_) return;
  running_->stop();
  stopping_.push_back(std::move(running_));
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
  // A value equal to the last launched one returns before stop, so the running instance keeps
  // serving.
  if (new_addr && *new_addr == addr_) return;
  if (new_port && *new_port == port_) return;
  stop();
  ServeConfig c = read_serve_config(app);
  if (!c.enable) return;
  // When neither value is given, the instance has been stopped and no new one is launched.
  if (new_addr)
    launch(c.port, *new_addr);
  else if (new_port)
    launch(*new_port, c.addr);
}

void init_upload_service(AppContext& app, EngineFn engine) {
  if (!engine) engine = local_engine();
  std::lock_guard<std::mutex> lock(app.server.mutex);
  // A second call keeps the existing Server and ignores `engine`. init then relaunches only when
  // the settings switch the service on, and launch stops any running instance first.
  if (!app.server.server)
    app.server.server = {new Server(std::move(engine)), [](Server* s) { delete s; }};
  app.server.server->init(app);
}

}  // namespace vextral
