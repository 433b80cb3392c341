#include "utils/window/gtk_shell.h"

#include <spdlog/spdlog.h>

#include "build_config.h"
#include "utils/facilities/gtk_facilities.h"
#include "utils/facilities/gtk_opener.h"
#include "utils/facilities/main_thread.h"
#include "utils/facilities/window_state.h"
#include "utils/log/log.h"
#include "utils/process_environment.h"
#include "utils/window/gtk_app_scheme.h"
#include "utils/window/gtk_bridge.h"
#include "utils/window/gtk_drag.h"
#include "utils/window/gtk_theme.h"
#include "utils/window/rendering.h"

namespace vextral {

struct DesktopShell::Entry {
  DesktopShell* shell = nullptr;
  const WindowSpec* spec = nullptr;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string uri;       // the page's address
  bool waiting = false;  // its page waits until first needed (build_window's load_page)
};

namespace {

GtkWidget* make_title_bar(const WindowSpec& spec) {
  // A client-side title bar without title text; main keeps all three buttons.
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar),
                                       spec.all_buttons ? ":minimize,maximize,close" : ":close");
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), gtk_label_new(nullptr));
  gtk_widget_show_all(bar);
  return bar;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<DesktopShell::Entry*>(data);
  return entry->shell->on_close_request(entry->label) ? TRUE : FALSE;
}

void on_view_close(WebKitWebView*, gpointer data) {
  // window.close() from the page or WebDriver's "close window".
  auto* entry = static_cast<DesktopShell::Entry*>(data);
  if (!entry->shell->on_close_request(entry->label)) gtk_widget_destroy(GTK_WIDGET(entry->window));
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* entry = static_cast<DesktopShell::Entry*>(data);
  entry->shell->on_destroyed(entry->label);
}

void open_externally(const char* uri) {
  if (auto opened = open_with_desktop(uri); !opened) {
    spdlog::warn("link not opened: {}", opened.error());
  }
}

// A view never leaves the application: other addresses open in the system browser.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool internal = g_str_has_prefix(uri, "app://localhost/") || g_strcmp0(uri, "about:blank") == 0;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && internal) return FALSE;
  webkit_policy_decision_ignore(decision);
  // Only a user's link click opens the browser; a dropped file or a script redirect does not.
  if (!internal &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    open_externally(uri);
  } else if (!internal && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_externally(uri);
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // The blank page a waiting view holds (DesktopShell::add_view) is not the window's page.
  if (event == WEBKIT_LOAD_FINISHED &&
      g_strcmp0(webkit_web_view_get_uri(view), "about:blank") != 0) {
    const std::string& label = static_cast<DesktopShell::Entry*>(data)->label;
    spdlog::info("page loaded: {}", label);
    log_mark(("page-loaded-" + label).c_str());
  }
}

void configure_settings(WebKitWebView* view, bool software) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Accelerated compositing on Mesa's software renderer gives these pages nothing to see and costs
  // the web process GL buffers, rendering threads and the CPU of every repaint.
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("VEXTRAL_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
}

// Disconnects the window's and the view's handlers that were given the entry.
void forget_handlers(DesktopShell::Entry& entry) {
  g_signal_handlers_disconnect_by_data(entry.window, &entry);
  if (entry.view) g_signal_handlers_disconnect_by_data(entry.view, &entry);
}

}  // namespace

DesktopShell::DesktopShell(AppContext& app, PageCalls& calls, ShellOptions options)
    : app_(app),
      options_(options),
      software_rendering_(software_rendering(g_getenv("LIBGL_ALWAYS_SOFTWARE"))),
      calls_(calls) {
  // WebDriver asks for its session at once; otherwise the context waits for the first view.
  if (options_.automation) web_context();
  window_state_ = std::make_unique<WindowStateFile>(app_.data_dir / "window-state.json");
  window_state_->load();
  facilities_ = std::make_unique<Facilities>(app_, *this);
  window_facilities_ = std::make_unique<WindowFacilities>(*this);
  calls_.add(facilities_->table());
  calls_.add(window_facilities_->table());
  theme_ = std::make_unique<ThemeWatcher>([this](const std::string& t) { on_theme_changed(t); });
}

DesktopShell::~DesktopShell() {
  theme_.reset();
  for (auto& [label, entry] : windows_) {
    forget_handlers(*entry);
    gtk_widget_destroy(GTK_WIDGET(entry->window));
  }
  windows_.clear();
  window_facilities_.reset();
  facilities_.reset();
  g_clear_object(&context_);
}

std::string DesktopShell::theme() const {
  return theme_ ? theme_->current() : "light";
}

Result<DesktopShell::Entry*> DesktopShell::build(const WindowSpec& spec, const std::string& path,
                                                 bool visible, bool load_page) {
  auto entry = std::make_unique<Entry>();
  entry->shell = this;
  entry->spec = &spec;
  entry->label = spec.label;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), spec.title);
  gtk_window_set_titlebar(GTK_WINDOW(window), make_title_bar(spec));
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  if (spec.min_width > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
  gtk_window_set_icon_name(GTK_WINDOW(window), "vextral-desktop");
  gtk_window_set_role(GTK_WINDOW(window), spec.label);
  if (auto g = window_state_->get(entry->label)) {
    gtk_window_move(GTK_WINDOW(window), g->x, g->y);
    gtk_window_resize(GTK_WINDOW(window), g->width, g->height);
    if (g->maximized) gtk_window_maximize(GTK_WINDOW(window));
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), entry.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), entry.get());
  entry->window = GTK_WINDOW(window);
  entry->uri = std::string(kAppOrigin) + path;

  Entry* raw = entry.get();
  windows_[raw->label] = std::move(entry);
  if (load_page || visible) {
    if (auto loaded = load_page_of(*raw); !loaded) {
      gtk_widget_destroy(window);  // on_destroyed forgets the entry
      return make_error(loaded.error());
    }
  } else {
    // Every way of showing the window (the shell, a page's window call, WebDriver) emits "show".
    raw->waiting = true;
    g_signal_connect(window, "show", G_CALLBACK(on_first_show), raw);
  }
  if (visible) gtk_window_present(GTK_WINDOW(window));
  return raw;
}

WebKitWebContext* DesktopShell::web_context() {
  if (context_) return context_;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // WebKit's UI side has set up (or skipped) its EGL; the web processes start after this.
  end_host_only_environment();
  register_app_scheme(context_);
  // The pages come from the executable and pictures travel as data URLs: a browser's memory cache
  // of pages and decoded resources would only hold what is already at hand.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return context_;
}

Status DesktopShell::add_view(Entry& entry) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The view keeps the content manager.
  // The permanent windows share the first one's web process, and with it its context and
  // automation. A window built on demand (permissions, login) gets a process of its own, which
  // ends when it is closed: a view added to the shared process once its pages had loaded never
  // loaded its own page (a blank window; WebKitGTK 2.50 without automation).
  WebKitWebView* view =
      related_ && entry.spec->permanent
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                         "related-view", related_, nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(
                WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "web-context", web_context(),
                "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  if (!view) return make_error("web view could not be created");
  attach_bridge(content, entry.label, *this, calls_);
  configure_settings(view, software_rendering_);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &entry);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &entry);
  if (entry.spec->permanent)
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &entry);
  track_button_presses(view);
  if (!entry.spec->page_gets_drops) gtk_drag_dest_unset(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(entry.window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  entry.view = view;
  if (!related_ && entry.spec->permanent) related_ = view;
  // A view related to another one whose first load comes after a page has loaded in the shared
  // process never loads (WebKitGTK 2.50 without automation; the root view does): each permanent
  // view loads a blank page at once, and its own page later as a navigation.
  if (entry.spec->permanent) webkit_web_view_load_uri(view, "about:blank");
  return ok_status();
}

Status DesktopShell::load_page_of(Entry& entry) {
  if (entry.spec->permanent && !entry.view) {
    // A view related to another one starts the shared web process at once: the permanent
    // windows' views are made together when the first page is needed, before any page has
    // loaded (see add_view).
    for (auto& [label, other] : windows_) {
      if (other->spec->permanent && !other->view) {
        if (auto added = add_view(*other); !added) return added;
      }
    }
  } else if (!entry.view) {
    if (auto added = add_view(entry); !added) return added;
  }
  entry.waiting = false;
  webkit_web_view_load_uri(entry.view, entry.uri.c_str());
  return ok_status();
}

Status DesktopShell::build_window(const std::string& label, bool visible, bool load_page) {
  const WindowSpec* spec = find_window_spec(label);
  if (!spec || !spec->permanent) return make_error("unknown window " + label);
  if (windows_.count(label)) return ok_status();
  auto built = build(*spec, spec->path, visible, load_page);
  if (!built) return make_error("error build " + label + " window: " + built.error());
  return ok_status();
}

void DesktopShell::open_page(const std::string& label) {
  auto it = windows_.find(label);
  if (it != windows_.end()) load_waiting_page(*it->second);
}

void DesktopShell::load_waiting_page(Entry& entry) {
  if (!entry.waiting) return;
  g_signal_handlers_disconnect_by_func(entry.window, reinterpret_cast<gpointer>(on_first_show),
                                       &entry);
  spdlog::info("page opened: {}", entry.label);
  log_mark(("page-opened-" + entry.label).c_str());
  if (auto loaded = entry.shell->load_page_of(entry); !loaded) {
    spdlog::error("page {} not opened: {}", entry.label, loaded.error());
  }
}

void DesktopShell::on_first_show(GtkWidget*, gpointer entry) {
  load_waiting_page(*static_cast<Entry*>(entry));
}

gboolean DesktopShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                      gpointer data) {
  // A load replaced by another one is not a failure.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  auto& entry = *static_cast<Entry*>(data);
  spdlog::error("page {} failed to load: {}", entry.label, error ? error->message : "unknown");
  // Loaded again when next needed (a capture, the window shown again), not left broken for the
  // rest of the run. Pictures waiting for it give up after their own time.
  if (!entry.waiting) {
    entry.waiting = true;
    g_signal_connect(entry.window, "show", G_CALLBACK(on_first_show), &entry);
  }
  return FALSE;
}

Status DesktopShell::show_permissions_window() {
  return run_on_main([this]() -> Status {
    if (windows_.count("permissions")) return set_show("permissions", true);
    auto built = build(*find_window_spec("permissions"), "/permissions", true);
    if (!built) return make_error("error build permissions window: " + built.error());
    return ok_status();
  });
}

Status DesktopShell::show_login_window(const std::string& section, const std::string& service) {
  return run_on_main([&]() -> Status {
    // An open login window is only brought forward; its address stays.
    if (windows_.count("login")) return set_show("login", true);
    auto built = build(*find_window_spec("login"), login_path(section, service), true);
    if (!built) return make_error("error build login window: " + built.error());
    return ok_status();
  });
}

Status DesktopShell::set_show(const std::string& label, bool show) {
  return run_on_main([&]() -> Status {
    auto it = windows_.find(label);
    if (it == windows_.end()) return make_error("window " + label + " not found");
    GtkWindow* w = it->second->window;
    if (show) {
      gtk_window_deiconify(w);
      gtk_widget_show(GTK_WIDGET(w));
      gtk_window_present(w);
    } else {
      if (WindowStateFile::is_remembered(label)) save_window_state();
      gtk_widget_hide(GTK_WIDGET(w));
    }
    return ok_status();
  });
}

Status DesktopShell::show_window(const std::string& label) {
  return set_show(label, true);
}

GtkWindow* DesktopShell::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->window;
}

WebKitWebView* DesktopShell::view(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second->view;
}

void DesktopShell::set_tray(std::unique_ptr<TrayPort> tray) {
  tray_ = std::move(tray);
}
void DesktopShell::set_shortcuts(std::unique_ptr<ShortcutPort> s) {
  shortcuts_ = std::move(s);
}

Status DesktopShell::start_tray_animation() {
  if (!tray_) return make_error(kNoTrayText);
  return tray_->start_animation();
}

Status DesktopShell::update_tray_locale(const std::string& locale) {
  if (!tray_) return make_error(kNoTrayText);
  return tray_->update_locale(locale);
}

Result<std::string> DesktopShell::set_capture_shortcut(const std::string& shortcut) {
  if (!shortcuts_) return make_error(kNoShortcutsText);
  return shortcuts_->set_capture_shortcut(shortcut);
}

Result<std::string> DesktopShell::set_toggle_window_visible_shortcut(const std::string& label,
                                                                     const std::string& shortcut) {
  if (!shortcuts_) return make_error(kNoShortcutsText);
  return shortcuts_->set_toggle_window_visible_shortcut(label, shortcut);
}

void DesktopShell::emit_to(const std::string& label, const std::string& event,
                           const nlohmann::json& payload) {
  post_to_main([this, label, event, payload] {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // An event addressed to a page that has not loaded yet loads it; the event waits for it
    // like for any starting page.
    load_waiting_page(*it->second);
    if (it->second->view) send_event(it->second->view, event, payload);
  });
}

void DesktopShell::emit_all(const std::string& event, const nlohmann::json& payload) {
  post_to_main([this, event, payload] {
    // A page that has not loaded reads the settings and the theme when it does.
    for (auto& [label, entry] : windows_) {
      if (!entry->waiting && entry->view) send_event(entry->view, event, payload);
    }
  });
}

void DesktopShell::on_theme_changed(const std::string& theme) {
  emit_all("theme://change", {{"theme", theme}});
}

bool DesktopShell::on_close_request(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->spec || !it->second->spec->permanent) return false;
  (void)set_show(label, false);
  return true;
}

void DesktopShell::on_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  if (related_ == it->second->view) related_ = nullptr;
  // The view is destroyed after this handler, and someone may still hold it (an answer or an
  // event on its way): none of its signals may reach the entry freed here.
  forget_handlers(*it->second);
  windows_.erase(it);
}

void DesktopShell::save_window_state() {
  for (auto& [label, entry] : windows_) {
    if (!WindowStateFile::is_remembered(label)) continue;
    if (!gtk_widget_get_visible(GTK_WIDGET(entry->window))) continue;
    WindowGeometry g;
    gtk_window_get_position(entry->window, &g.x, &g.y);
    gtk_window_get_size(entry->window, &g.width, &g.height);
    g.maximized = gtk_window_is_maximized(entry->window);
    window_state_->set(label, g);
  }
  if (auto saved = window_state_->save(); !saved) {
    spdlog::warn("window state not saved: {}", saved.error());
  }
}

void DesktopShell::quit(int code, bool relaunch) {
  post_to_main([this, code, relaunch] {
    save_window_state();
    exit_code_ = code;
    relaunch_ = relaunch;
    gtk_main_quit();
  });
}

void DesktopShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                         gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config::kProductName);
  int major = 0, minor = 0, micro = 0;
  std::sscanf(config::kVersion, "%d.%d.%d", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* DesktopShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // A plain controlled view in a shown window, destroyed on close (WebDriver's own windows).
  auto* shell = static_cast<DesktopShell*>(self);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell->context_,
                                   "is-controlled-by-automation", TRUE, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_widget_show_all(window);
  return view;
}

}  // namespace vextral
