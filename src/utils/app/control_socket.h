// The server side of the control socket: `vextral-desktop --capture` and `--show` reach the running
// copy through a private per-user Unix socket. Only connections from the same user are served.
// Protocol: the client sends one command line ("capture\n" or "show\n"); the host answers "ok\n"
// or "error: TEXT\n" and closes.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "utils/app/control_client.h"
#include "utils/result.h"

namespace vextral {

class ControlServer {
 public:
  // Runs a command; called on a thread of the server (not the main loop). True: it was accepted.
  using Handler = std::function<bool(const std::string& command)>;

  // Binds `path` (a stale socket there is replaced: the caller holds the single-instance lock)
  // and serves connections on threads of its own.
  static Result<std::unique_ptr<ControlServer>> start(const std::filesystem::path& path,
                                                      Handler handler);
  ~ControlServer();  // stops serving and removes the socket file

  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

 private:
  ControlServer(std::filesystem::path path, Handler handler);
  static gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                         gpointer self);
  void serve(GSocketConnection* connection);

  std::filesystem::path path_;
  Handler handler_;
  GSocketService* service_ = nullptr;
  bool bound_ = false;  // the socket file is ours to remove
};

}  // namespace vextral
