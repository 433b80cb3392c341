// One listening instance of the upload service: GET "/" and POST "/ocr" on libmicrohttpd.
//
// Every connection is bounded: its request line and headers must fit in a fixed memory pool,
// it is closed after a quiet spell, and the number of connections is capped below the process's
// descriptor limit. Connections are served by one event thread, so slow or idle clients cost a
// connection slot and no thread. Recognitions run on worker threads while their connection is
// suspended. See docs/upload-service.md for why this library.
#pragma once

#include <memory>

#include "utils/result.h"
#include "utils/server/ip_address.h"
#include "utils/server/upload_routes.h"

namespace vextral {

class UploadDaemon {
 public:
  // Listens on `addr` and `port` (0 picks a free port). Error: why it cannot listen.
  static Result<std::unique_ptr<UploadDaemon>> start(const IpAddress& addr, int port,
                                                     EngineFn engine, const UploadLimits& limits);
  ~UploadDaemon();  // stops, then waits for recognitions under way
  UploadDaemon(const UploadDaemon&) = delete;
  UploadDaemon& operator=(const UploadDaemon&) = delete;

  int port() const;
  // Closes the port and every connection at once. Recognitions under way finish on their
  // threads; their answers are dropped.
  void stop();
  // Stopped, and no recognition of this instance runs any more.
  bool finished() const;

 private:
  struct State;
  explicit UploadDaemon(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Connections the service accepts at once: below the descriptor limit, which is first raised to
// its hard maximum, so that a flood of connections cannot take the descriptors that the engine
// pipes, settings saves and web views need.
unsigned connection_budget();

}  // namespace vextral
