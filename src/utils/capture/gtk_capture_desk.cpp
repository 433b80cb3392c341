/*
 * The capture's desktop side, carried out through the shell. The permission answer comes back at
 * once as a bool. Results reach the "quick" window either as an error box or as the screenshot
 * event. Slow work, engine warm-up included, is posted to the app's worker pool so that the caller
 * returns without waiting.
 */
#include "utils/capture/gtk_capture_desk.h"

#include <spdlog/spdlog.h>

#include "utils/app/gtk_permission_check.h"
#include "utils/engine/warm_engines.h"
#include "utils/shell/gtk_dialogs.h"
#include "utils/window/gtk_shell.h"
#include "utils/worker_pool.h"

namespace vextral {

bool ShellCaptureDesk::permission() {
  return check_capture_permission();
}

void ShellCaptureDesk::open_permissions_window() {
  // A window that cannot be shown is only logged; nothing is reported back to the caller.
  if (auto shown = shell_.show_permissions_window(); !shown) spdlog::error("{}", shown.error());
}

void ShellCaptureDesk::show_failure() {
  nlohmann::json args = {
      {"message", "Failed to capture a screenshot"}, {"title", "Error"}, {"kind", "error"}};
  // The dialog's answer is dropped, because the box only informs the user.
  dialog_message(shell_.window("quick"), "message", args, [](Result<nlohmann::json>) {});
}

void ShellCaptureDesk::emit_screenshot(const std::string& data_url) {
  shell_.emit_to("quick", kScreenshotEvent, {{"data_url", data_url}});
}

void ShellCaptureDesk::run_task(std::function<void()> task) {
  shell_.app().pool->post(std::move(task));
}

}  // namespace vextral

namespace vextral {

void ShellCaptureDesk::prepare_engine() {
  // Warm-up runs on the pool, so the calling thread is not held while an engine loads.
  run_task(warm_up_engine);
}

}  // namespace vextral
