// The application handle: what any host code holding it can reach. Created once at start-up
// before any window exists, and lives until the process ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "states/global_state.h"
#include "states/server_state.h"
#include "utils/events/listeners.h"

namespace vextral {

class EarlyRecognition;
class ShellHooks;
class WorkerPool;

struct AppContext {
  GlobalState global;
  DeviceState device;
  ServerState server;
  // Host-side listeners of events (trigger_global, the settings listener).
  Listeners listeners;
  // Per-user data folder (settings.json, appid, tmp/).
  std::filesystem::path data_dir;
  // Window, tray and shortcut operations; null when the host runs without a display.
  ShellHooks* shell = nullptr;
  // Run command tasks; set by start-up. Engine tasks have a pool of their own.
  WorkerPool* pool = nullptr;
  WorkerPool* engine_pool = nullptr;
  // Screenshots recognised before the quick page asks (early_recognition.h); null without a
  // desktop.
  EarlyRecognition* early_recognition = nullptr;
};

// Runs `op` on the GlobalState map under its lock and returns what it returned.
template <typename Op>
auto get_global(AppContext& app, Op&& op) {
  return app.global.with(std::forward<Op>(op));
}

// A copy of the whole DeviceState map, taken under its lock.
inline StringMap get_device(AppContext& app) {
  return app.device.snapshot();
}

}  // namespace vextral
