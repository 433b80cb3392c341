/*
 * Runs the update check on a worker at start. Only when an update is available and
 * update_wanted_at_start() accepts the offered version over the running one does it post opening
 * the settings page to the main loop.
 */
#include "utils/app/gtk_start_update_check.h"

#include <spdlog/spdlog.h>

#include "build_config.h"
#include "utils/facilities/main_thread.h"
#include "utils/facilities/updater.h"
#include "utils/window/gtk_shell.h"
#include "utils/worker_pool.h"

namespace vextral {

void start_update_check(DesktopShell& shell) {
  Updater& updater = shell.facilities().updater();
  shell.app().pool->post([&shell, &updater] {
    auto found = updater.check();
    if (!found) {
      spdlog::info("update check at start: {}", found.error());
      return;
    }
    std::string offered = found->value("version", "");
    // A missing version reads as an empty string.
    if (!found->value("available", false) || !update_wanted_at_start(config::kVersion, offered))
      return;
    spdlog::info("update {} offered: the settings page asks", offered);
    // Posted work runs only while the loop (and so the shell) lives.
    post_to_main([&shell] { shell.open_page("settings"); });
  });
}

}  // namespace vextral
