// The desktop shell: the five windows, the page bridge and the host -> page events, the facility
// calls and the desktop's theme. Implements the ShellHooks the command bodies use and the
// FacilityHost of the facilities. Window operations run on the GTK main thread; the public
// methods marked "any thread" hand their work to it.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "states/app_context.h"
#include "utils/bridge/page_calls.h"
#include "utils/bridge/shell_hooks.h"
#include "utils/facilities/facilities.h"
#include "utils/facilities/shell_ports.h"
#include "utils/window/window_spec.h"

namespace vextral {

class ThemeWatcher;
class WindowFacilities;
class WindowStateFile;

struct ShellOptions {
  bool automation = false;  // WebDriver may control the views (end-to-end tests)
};

class DesktopShell : public ShellHooks, public FacilityHost {
 public:
  // Adds the facility calls to `calls`, which the windows' bridges route through.
  DesktopShell(AppContext& app, PageCalls& calls, ShellOptions options);
  ~DesktopShell() override;

  // ShellHooks (any thread, except show_login_window: main thread).
  Status show_window(const std::string& label) override;
  Status show_login_window(const std::string& section, const std::string& service) override;
  Status start_tray_animation() override;
  Status update_tray_locale(const std::string& locale) override;
  Result<std::string> set_capture_shortcut(const std::string& shortcut) override;
  Result<std::string> set_toggle_window_visible_shortcut(const std::string& label,
                                                         const std::string& shortcut) override;

  // Plug in the tray and the global shortcuts (main thread, before the loop runs).
  void set_tray(std::unique_ptr<TrayPort> tray);
  void set_shortcuts(std::unique_ptr<ShortcutPort> shortcuts);
  ShortcutPort* shortcuts() { return shortcuts_.get(); }

  // Main thread. Builds a permanent window ("main", "settings", "quick"). Without `load_page`
  // its page loads only when it is first needed (open_page, the window shown, an event sent to
  // it): a page the user has not opened holds tens of megabytes, and the first page starts the
  // web process (over a hundred). The permanent windows' web views are made with the first page,
  // all at once: the second one, related to the first, would start the web process.
  Status build_window(const std::string& label, bool visible, bool load_page = true);
  // Starts loading the window's page if it waits. Main thread.
  void open_page(const std::string& label);
  // The window whose page runs the account start-up: "main", or "host" when the host runs it
  // itself (started hidden, no page loads until one is needed).
  const std::string& account_window() const { return account_window_; }
  void set_account_window(std::string label) { account_window_ = std::move(label); }
  // The settings store, the updater and the other facilities the pages call.
  Facilities& facilities() { return *facilities_; }
  Status show_permissions_window();
  // show: unminimise, show, focus; hide: hide. Any thread (waits for the main loop).
  Status set_show(const std::string& label, bool show);
  // The window with this label, or null. Main thread.
  GtkWindow* window(const std::string& label);
  WebKitWebView* view(const std::string& label);

  // Host -> page events. Any thread; delivered on the main loop.
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);
  void emit_all(const std::string& event, const nlohmann::json& payload) override;

  // Saves the window state and leaves the main loop; main() then ends with `code`. With
  // `relaunch`, main() starts the executable again after releasing the single-instance lock.
  void quit(int code, bool relaunch = false) override;
  int exit_code() const { return exit_code_; }
  bool relaunch_requested() const { return relaunch_; }

  AppContext& app() { return app_; }
  // "light" or "dark": the desktop's current preference. Main thread.
  std::string theme() const;
  // A close request of a window: hide the permanent ones. Returns true when handled.
  bool on_close_request(const std::string& label);
  void on_destroyed(const std::string& label);
  void on_theme_changed(const std::string& theme);

  struct Entry;  // one window and its view

 private:
  Result<Entry*> build(const WindowSpec& spec, const std::string& path, bool visible,
                       bool load_page = true);
  // The web context, made with the first view: it starts WebKit's network process.
  WebKitWebContext* web_context();
  // The window's web view, made when its page is first needed.
  Status add_view(Entry& entry);
  Status load_page_of(Entry& entry);
  static void load_waiting_page(Entry& entry);
  static void on_first_show(GtkWidget*, gpointer entry);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                 gpointer entry);
  void save_window_state();
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);

  AppContext& app_;
  ShellOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* related_ = nullptr;  // first permanent view; the others share its web process
  bool software_rendering_ = false;   // OpenGL is Mesa's software renderer (rendering.h)
  std::map<std::string, std::unique_ptr<Entry>> windows_;
  PageCalls& calls_;
  std::unique_ptr<Facilities> facilities_;
  std::unique_ptr<WindowFacilities> window_facilities_;
  std::unique_ptr<ThemeWatcher> theme_;
  std::unique_ptr<WindowStateFile> window_state_;
  std::unique_ptr<TrayPort> tray_;
  std::unique_ptr<ShortcutPort> shortcuts_;
  std::string account_window_ = "main";
  int exit_code_ = 0;
  bool relaunch_ = false;
};

}  // namespace vextral
