#include "utils/app/gtk_account_startup.h"

#include <spdlog/spdlog.h>

#include "utils/app/account_startup.h"
#include "utils/facilities/gtk_dialogs.h"
#include "utils/facilities/main_thread.h"
#include "utils/facilities/settings_store.h"
#include "utils/window/gtk_shell.h"
#include "utils/worker_pool.h"

namespace vextral {

void start_account_in_host(DesktopShell& shell) {
  shell.set_account_window("host");
  // The store and the windows are touched through the main loop: a request may outlive the shell
  // when the user quits while the service does not answer, and posted work then never runs.
  AccountCalls calls;
  calls.post = [&shell](const std::string& path, const nlohmann::json& body) {
    std::string token =
        run_on_main([&shell] { return setting_text(shell.facilities().store().get("token")); });
    return post_to_cloud(shell.app(), path, body, token);
  };
  calls.write_account = [&shell](const nlohmann::json& token, const nlohmann::json& user) {
    SettingsStore* store = run_on_main([&] {
      shell.facilities().store().set("token", token);
      shell.facilities().store().set("user", user);
      return &shell.facilities().store();
    });
    // Written from this worker, as the pages' saves are: the main loop does not wait for a disk.
    if (auto saved = store->save(); !saved) spdlog::error("settings not saved: {}", saved.error());
  };
  calls.show_settings = [&shell] {
    post_to_main([&shell] {
      if (auto shown = shell.show_window("settings"); !shown) spdlog::error("{}", shown.error());
    });
  };
  calls.show_message = [&shell](const std::string& message) {
    post_to_main([&shell, message] {
      dialog_message(shell.window("main"), "message", {{"title", ""}, {"message", message}},
                     [](Result<nlohmann::json>) {});
    });
  };
  std::string token = setting_text(shell.facilities().store().get("token"));
  shell.app().pool->post([token, calls] { run_account_startup(token, calls); });
}

}  // namespace vextral
