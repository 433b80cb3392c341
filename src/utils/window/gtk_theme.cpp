/*
 * Works out whether the desktop prefers a light or dark look and reports each change through the
 * callback. The constructor hooks two GTK settings notifications, subscribes to the settings
 * portal's SettingChanged signal and starts an asynchronous read of its color-scheme. Every source
 * ends in update(), which compares current() with the last reported value, so the callback fires
 * only on a real change. A portal answer of 1 or 2 outranks GTK; with no answer (-1) or no
 * preference (0), GTK's settings decide.
 */
#include "utils/window/gtk_theme.h"

#include <cstring>

namespace vextral {

namespace {
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsIface = "org.freedesktop.portal.Settings";

// Dark when the application prefer-dark flag is set or the theme name ends in "-dark" (for example
// "Adwaita-dark"); with no default GtkSettings it answers light.
bool gtk_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  bool dark = prefer_dark || (theme && g_str_has_suffix(theme, "-dark"));
  g_free(theme);
  return dark;
}
}  // namespace

ThemeWatcher::ThemeWatcher(std::function<void(const std::string&)> on_change)
    : on_change_(std::move(on_change)) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gtk_handlers_[0] = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                                        G_CALLBACK(on_gtk_setting), this);
    gtk_handlers_[1] =
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_gtk_setting), this);
  }
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_) {
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortalName, kSettingsIface, "SettingChanged", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_portal_signal, this, nullptr);
    cancel_ = g_cancellable_new();
    // NO_AUTO_START keeps the call from launching a portal that is not running, and the timeout is
    // 2000 ms. The reply comes later on the main loop, so until then current() reflects GTK alone.
    g_dbus_connection_call(bus_, kPortalName, kPortalPath, kSettingsIface, "ReadOne",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, cancel_,
                           on_portal_read, this);
  }
  // The starting value is recorded without calling on_change_, so only later differences are
  // reported.
  last_ = current();
}

ThemeWatcher::~ThemeWatcher() {
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  if (bus_) {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  if (GtkSettings* settings = gtk_settings_get_default()) {
    for (gulong id : gtk_handlers_) {
      if (id) g_signal_handler_disconnect(settings, id);
    }
  }
}

// portal_scheme_ 0 (no preference), -1 (no answer) and any other value fall through to GTK.
std::string ThemeWatcher::current() const {
  if (portal_scheme_ == 1) return "dark";
  if (portal_scheme_ == 2) return "light";
  return gtk_prefers_dark() ? "dark" : "light";
}

void ThemeWatcher::update() {
  std::string now = current();
  // A GTK change while the portal says 1 still yields "dark", so it is dropped here without a
  // callback.
  if (now == last_) return;
  last_ = now;
  if (on_change_) on_change_(now);
}

void ThemeWatcher::set_portal_scheme(GVariant* value) {
  // The value may arrive wrapped in one or two variants.
  GVariant* inner = g_variant_ref(value);
  // Unwraps nested variants until a non-variant is left, each step releasing the previous
  // reference.
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  // A value that is not uint32 leaves the previous scheme, but update() still runs.
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    portal_scheme_ = static_cast<int>(g_variant_get_uint32(inner));
  }
  g_variant_unref(inner);
  update();
}

void ThemeWatcher::on_gtk_setting(GObject*, GParamSpec*, gpointer self) {
  static_cast<ThemeWatcher*>(self)->update();
}

void ThemeWatcher::on_portal_signal(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* params, gpointer self) {
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  // The signal reports every settings namespace; only appearance/color-scheme changes the scheme.
  if (std::strcmp(ns, "org.freedesktop.appearance") == 0 && std::strcmp(key, "color-scheme") == 0) {
    static_cast<ThemeWatcher*>(self)->set_portal_scheme(value);
  }
  g_variant_unref(value);
}

void ThemeWatcher::on_portal_read(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // On failure or cancellation self is never touched, which is why the destructor cancels before
  // the object goes away.
  if (!reply) {
    // No portal (or cancelled on shutdown): GTK's settings decide.
    g_error_free(error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  static_cast<ThemeWatcher*>(self)->set_portal_scheme(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

}  // namespace vextral
