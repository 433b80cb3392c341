#include "utils/server/settings_listener.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "states/app_context.h"
#include "utils/server/server.h"

namespace vextral {

void on_store_change(AppContext& app, const std::optional<std::string>& payload) {
  using json = nlohmann::json;
  if (!payload) return;
  // Malformed text yields a discarded value instead of throwing, and the object check below
  // rejects it.
  json doc = json::parse(*payload, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return;
  auto key = doc.find("key");
  auto path = doc.find("path");
  if (key == doc.end() || path == doc.end() || !key->is_string() || !path->is_string()) return;
  if (*path != "settings.json") return;
  auto found = doc.find("value");
  // A missing value becomes null; for should_serve_local null is not true, so the service stops.
  json value = found == doc.end() ? json() : *found;

  // Held until the service operation returns, so that changes apply one after another.
  std::lock_guard<std::mutex> lock(app.server.mutex);
  Server* server = app.server.server.get();
  if (server == nullptr) return;  // the service was never set up
  if (*key == "serve_local_port") {
    server->reload(app, std::nullopt, port_from_value(value));
  } else if (*key == "serve_local_addr") {
    server->reload(app, addr_from_value(value), std::nullopt);
  } else if (*key == "should_serve_local") {
    if (value == true)
      server->start(app);
    else
      server->stop();
  }
}

void start_settings_listener(AppContext& app) {
  app.listeners.listen("store://change", [&app](const std::optional<std::string>& payload) {
    on_store_change(app, payload);
  });
}

}  // namespace vextral
