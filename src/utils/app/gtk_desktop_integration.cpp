/*
 * Wires the desktop pieces to the shell when constructed: it clears leftover capture files,
 * installs the tray, builds the global shortcuts on the platform's key grabber with the saved
 * shortcuts registered and wrapped for the main loop, and starts the control socket. Capture
 * requests from the tray, a shortcut or the socket all end in capture(). Control commands arrive
 * on server threads and are posted to the main loop before on_control() acts on them.
 */
#include "utils/app/gtk_desktop_integration.h"

#include <gtk/gtk.h>
#include <spdlog/spdlog.h>

#include "utils/app/global_shortcuts.h"
#include "utils/app/gtk_key_grabbers.h"
#include "utils/app/gtk_permission_check.h"
#include "utils/app/main_loop_shortcuts.h"
#include "utils/app/saved_shortcuts.h"
#include "utils/capture/capture_files.h"
#include "utils/facilities/main_thread.h"
#include "utils/log/log.h"
#include "utils/tray/gtk_tray.h"
#include "utils/window/gtk_shell.h"

namespace vextral {

DesktopIntegration::DesktopIntegration(DesktopShell& shell, const std::string& settings_text)
    : shell_(shell),
      host_(shell, backend_.portal_probe()),
      screenshot_(shell.app(), host_, backend_) {
  if (int removed = clean_capture_files(shell.app())) {
    spdlog::info("{} leftover capture files removed", removed);
  }
  shell_.set_tray(std::make_unique<GtkTray>(
      shell_, [this] { capture(); }, settings_text));

  ShortcutActions actions;
  actions.capture = [this] { capture(); };
  actions.toggle = [this](const std::string& label) {
    GtkWindow* window = shell_.window(label);
    if (!window) return;  // no such window: the key press does nothing
    bool visible = gtk_widget_get_visible(GTK_WIDGET(window));
    if (auto done = shell_.set_show(label, !visible); !done) spdlog::warn("{}", done.error());
  };
  auto shortcuts = std::make_unique<GlobalShortcuts>(make_key_grabber(), std::move(actions));
  // The saved shortcuts work from the start, though no page is loaded until one is needed.
  register_saved_shortcuts(
      *shortcuts, [this](const std::string& key) { return shell_.facilities().store().get(key); });
  shell_.set_shortcuts(std::make_unique<MainLoopShortcuts>(std::move(shortcuts)));

  auto control = ControlServer::start(control_socket_path(), [this](const std::string& command) {
    post_to_main([this, command] { on_control(command); });
    // Answers at once from the server thread: "ok" means the command was queued for the main loop,
    // not that it has run.
    return true;
  });
  if (control) {
    control_ = std::move(*control);
  } else {
    // The application still works; only --capture and --show cannot reach it.
    spdlog::error("{}", control.error());
  }
}

DesktopIntegration::~DesktopIntegration() {
  // Stops the control server before the other members are torn down, so no further commands are
  // accepted meanwhile.
  control_.reset();
}

void DesktopIntegration::capture() {
  screenshot_.fire_screenshot_event();
}

void DesktopIntegration::show_start_window() {
  // The answer never outlives the probe, a member of this object.
  check_capture_permission(backend_.portal_probe(), [this](bool allowed) {
    auto shown = allowed ? shell_.set_show("main", true) : shell_.show_permissions_window();
    if (!shown) spdlog::error("{}", shown.error());
  });
}

void DesktopIntegration::on_control(const std::string& command) {
  if (command == "capture") {
    log_mark("capture-request");
    capture();
  } else if (command == "show") {
    if (auto shown = shell_.set_show("main", true); !shown) spdlog::warn("{}", shown.error());
  }
}

}  // namespace vextral
