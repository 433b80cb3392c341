#include "utils/app/gtk_permission_check.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <gio/gio.h>

#include <cstdlib>

namespace vextral {

namespace {

bool x11_screen_readable(GdkDisplay* display) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  GdkPixbuf* pixel = root ? gdk_pixbuf_get_from_window(root, 0, 0, 1, 1) : nullptr;
  if (!pixel) return false;
  g_object_unref(pixel);
  return true;
}

}  // namespace

bool screenshot_portal_available() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.portal.Screenshot", "version"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

bool x11_session() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display) &&
         g_strcmp0(std::getenv("XDG_SESSION_TYPE"), "wayland") != 0;
#else
  return false;
#endif
}

bool check_capture_permission() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  // Under XWayland the X root window is not the screen: the Wayland rules apply.
  if (x11_session()) return x11_screen_readable(display);
  const char* override_cmd = std::getenv("VEXTRAL_SCREENSHOT_CMD");
  if (override_cmd && *override_cmd) return true;
  return screenshot_portal_available();
}

}  // namespace vextral
