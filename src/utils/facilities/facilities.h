// The facility calls of the pages that need no display ("facility|operation", see docs/bridge.md):
// settings store, events to every window, HTTP, log, OS and app information, quit and relaunch,
// autostart and updater. The calls of the windows themselves (windows, dialogs, clipboard, opener,
// shortcut release) are in gtk_facilities.cpp. Blocking work runs on the worker pool.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "states/app_context.h"
#include "utils/bridge/page_calls.h"
#include "utils/facilities/autostart.h"
#include "utils/facilities/settings_store.h"
#include "utils/facilities/updater.h"

namespace vextral {

// What these calls ask of the windows' side; the desktop shell implements it, tests fake it.
class FacilityHost {
 public:
  virtual ~FacilityHost() = default;
  // Host -> page event to every window. Any thread.
  virtual void emit_all(const std::string& event, const nlohmann::json& payload) = 0;
  // Leaves the main loop; with `relaunch`, the executable starts again.
  virtual void quit(int code, bool relaunch) = 0;
};

class Facilities {
 public:
  // Loads the settings (defaults kept when the file cannot be read). The autostart entry goes to
  // the user's configuration folder, and the updater checks the build's update address.
  Facilities(AppContext& app, FacilityHost& host);

  // The router's table of these calls (main thread).
  PageCalls::Table table();

  SettingsStore& store() { return *store_; }
  AppContext& app() { return app_; }
  FacilityHost& host() { return host_; }
  Autostart& autostart() { return *autostart_; }
  Updater& updater() { return *updater_; }

 private:
  AppContext& app_;
  FacilityHost& host_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<Updater> updater_;
};

}  // namespace vextral
