// The local upload service: an embedded HTTP server answering GET "/" and POST "/ocr", started,
// stopped and moved as the settings "should_serve_local", "serve_local_port" and
// "serve_local_addr" change. The record lives in ServerState; every operation is called with the
// ServerState lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "utils/server/ip_address.h"
#include "utils/server/serve_config.h"
#include "utils/server/upload_daemon.h"
#include "utils/server/upload_routes.h"

namespace vextral {

struct AppContext;

class Server {
 public:
  // `engine` runs the local engine for the recognition route.
  explicit Server(EngineFn engine);
  ~Server();  // stops every instance and waits for their threads
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // At setup: launches an instance when the settings switch the service on.
  void init(AppContext& app);
  // The switch was turned on: launches with the file's port and address.
  void start(AppContext& app);
  // The switch was turned off: stops the running instance, if any.
  void stop();
  // The address or the port changed. Does nothing when the value equals the last launched one;
  // otherwise stops the running instance and, when the switch is on, relaunches with the new value
  // and the file's other value.
  void reload(AppContext& app, std::optional<IpAddress> new_addr,
              std::optional<std::uint64_t> new_port);

  // Launches an instance on `addr` and `port` (low 16 bits; 0 picks a free port) and records
  // them. A failure to bind is logged and leaves no instance running.
  void launch(std::uint64_t port, const IpAddress& addr);

  // Port and address of the last launch (8888 and 0.0.0.0 before any).
  std::uint64_t port() const { return port_; }
  const IpAddress& addr() const { return addr_; }
  bool running() const { return running_ != nullptr; }
  // The port the running instance listens on (differs from port() only for port 0).
  std::optional<int> bound_port() const;

  void set_limits(const UploadLimits& limits) { limits_ = limits; }

 private:
  void reap_finished();

  EngineFn engine_;
  UploadLimits limits_;
  std::uint64_t port_ = kDefaultServePort;
  IpAddress addr_;
  std::unique_ptr<UploadDaemon> running_;                // the running instance: its stop handle
  std::vector<std::unique_ptr<UploadDaemon>> stopping_;  // stopped, recognitions still running
};

// Creates the service record in app.server (under its lock) and runs Server::init. `engine`
// defaults to the local engine beside the executable.
void init_upload_service(AppContext& app, EngineFn engine = nullptr);

}  // namespace vextral
