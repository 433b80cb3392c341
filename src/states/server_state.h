// The local upload service's handle behind its own lock. The holder takes the lock and calls the
// service's operations while holding it.
#pragma once

#include <memory>
#include <mutex>

namespace vextral {

class Server;

struct ServerState {
  std::mutex mutex;
  // Deleter given by the service code, so this header needs no definition of Server.
  std::unique_ptr<Server, void (*)(Server*)> server{nullptr, nullptr};
};

}  // namespace vextral
