// The facility calls of the pages ("facility|operation", see docs/bridge.md): settings store,
// events, windows, dialogs, clipboard, HTTP, log, opener, OS and app information, autostart,
// updater and shortcut release. Blocking work runs on the worker pool; GTK work on the main loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cmds/command_handler.h"
#include "states/app_context.h"
#include "utils/shell/autostart.h"
#include "utils/shell/settings_store.h"
#include "utils/shell/updater.h"

namespace vextral {

class DesktopShell;

class Facilities {
 public:
  Facilities(DesktopShell& shell, AppContext& app);

  // Runs one facility call; rejects unknown names with "command NAME not found". Main thread.
  void dispatch(const std::string& caller, const std::string& name, const nlohmann::json& args,
                Reply reply);

  SettingsStore& store() { return *store_; }

 private:
  struct Call {
    const std::string& caller;
    const std::string& name;
    const nlohmann::json& args;
    Reply& reply;
  };
  using Handler = std::function<void(Call&)>;

  void add_store();
  void add_events_and_windows();
  void add_desktop();
  void add_app();
  // Runs `op` on the worker pool and replies with its result; an exception is answered as an
  // error of the call `name`.
  void on_pool(const std::string& name, Reply reply, std::function<Result<nlohmann::json>()> op);

  DesktopShell& shell_;
  AppContext& app_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<Updater> updater_;
  std::map<std::string, Handler> handlers_;
};

}  // namespace vextral
