/*
 * The capture's desktop side, wired to the shell and to the screenshot portal probe. The
 * permission is answered through the probe, at once or later. Failures are logged or shown in an
 * error box on the "quick" window, and the picture reaches that page as the screenshot event.
 * Engine warm-up runs on the worker pool.
 */
#include "utils/capture/gtk_capture_host.h"

#include <spdlog/spdlog.h>

#include "utils/app/gtk_permission_check.h"
#include "utils/engine/early_recognition.h"
#include "utils/engine/warm_engines.h"
#include "utils/facilities/facilities.h"
#include "utils/facilities/gtk_dialogs.h"
#include "utils/window/gtk_shell.h"
#include "utils/worker_pool.h"

namespace vextral {

void DesktopCaptureHost::permission(std::function<void(bool)> done) {
  // The probe may call `done` now or once it knows; it is handed over unchanged.
  check_capture_permission(portal_, std::move(done));
}

void DesktopCaptureHost::open_permissions_window() {
  if (auto shown = shell_.show_permissions_window(); !shown) spdlog::error("{}", shown.error());
}

void DesktopCaptureHost::show_failure() {
  nlohmann::json args = {
      {"message", "Failed to capture a screenshot"}, {"title", "Error"}, {"kind", "error"}};
  dialog_message(shell_.window("quick"), "message", args, [](Result<nlohmann::json>) {});
}

void DesktopCaptureHost::emit_screenshot(const std::string& data_url) {
  shell_.emit_to("quick", kScreenshotEvent, {{"data_url", data_url}});
}

void DesktopCaptureHost::run_task(std::function<void()> task) {
  shell_.app().pool->post(std::move(task));
}

}  // namespace vextral

namespace vextral {

void DesktopCaptureHost::prepare_page() {
  shell_.open_page("quick");
}

void DesktopCaptureHost::prepare_engine() {
  run_task(warm_up_engine);
}

void DesktopCaptureHost::recognize_early(const std::string& data_url) {
  EarlyRecognition* early = shell_.app().early_recognition;
  // Without an early-recognition service, this call does nothing.
  if (!early) return;
  const SettingsStore& store = shell_.facilities().store();
  // Settings are read by key from the facilities' store. When no languages come back, the picture
  // is left to the page and not recognised early.
  auto lang =
      early_recognition_languages([&](const std::string& key) { return store.get(key); }, data_url);
  if (lang) early->start(std::move(*lang), data_url);
}

}  // namespace vextral
