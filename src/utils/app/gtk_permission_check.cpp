/*
 * Decides whether screen capture can work. On an X11 session it reads one pixel of the root
 * window; elsewhere it checks an override command, the screenshot portal probe and then an
 * installed capture tool. Wayland globals are looked up on a private event queue so that GDK's own
 * events are not dispatched, and the screencopy answer is cached for the process.
 */
#include "utils/app/gtk_permission_check.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>

namespace vextral {

namespace {

bool x11_screen_readable(GdkDisplay* display) {
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  // A 1x1 read at the origin is enough to learn whether the screen's content can be read.
  GdkPixbuf* pixel = root ? gdk_pixbuf_get_from_window(root, 0, 0, 1, 1) : nullptr;
  if (!pixel) return false;
  g_object_unref(pixel);
  return true;
}

// Whether the compositor announces the global `interface`. The registry is read on a queue of
// its own so that none of GDK's events are dispatched here.
bool wayland_global_offered(GdkDisplay* display, const char* interface) {
#ifdef GDK_WINDOWING_WAYLAND
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return false;
  wl_display* wl = gdk_wayland_display_get_wl_display(display);
  wl_event_queue* queue = wl_display_create_queue(wl);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(wl));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  wl_registry* registry = wl_display_get_registry(wrapper);
  struct Search {
    const char* interface;
    bool found = false;
  } search{interface};
  static const wl_registry_listener listener = {
      [](void* data, wl_registry*, uint32_t, const char* name, uint32_t) {
        auto* s = static_cast<Search*>(data);
        if (std::string(name) == s->interface) s->found = true;
      },
      [](void*, wl_registry*, uint32_t) {},
  };
  wl_registry_add_listener(registry, &listener, &search);
  // Sends a sync and dispatches this queue until the sync returns. The registry's global events
  // arrive before that, so `found` is final afterwards.
  wl_display_roundtrip_queue(wl, queue);
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
  return search.found;
#else
  (void)display;
  (void)interface;
  return false;
#endif
}

}  // namespace

CaptureSession capture_session() {
  static const bool screencopy =
      wayland_global_offered(gdk_display_get_default(), "zwlr_screencopy_manager_v1");
  return CaptureSession{x11_session(), screencopy};
}

bool x11_session() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  // An unset XDG_SESSION_TYPE counts as X11, because g_strcmp0 treats null as differing from
  // "wayland".
  return display && GDK_IS_X11_DISPLAY(display) &&
         g_strcmp0(std::getenv("XDG_SESSION_TYPE"), "wayland") != 0;
#else
  return false;
#endif
}

namespace {

// The answer when no portal needs asking; none: it depends on the portal.
std::optional<bool> permission_without_portal() {
  // Under XWayland the X root window is not the screen: the Wayland rules apply.
  if (x11_session()) return x11_screen_readable(gdk_display_get_default());
  const char* override_cmd = std::getenv("VEXTRAL_SCREENSHOT_CMD");
  // An empty VEXTRAL_SCREENSHOT_CMD counts as unset.
  if (override_cmd && *override_cmd) return true;
  return std::nullopt;
}

bool capture_tool_works() {
  return capture_command("", nullptr, program_installed, capture_session()).ok();
}

}  // namespace

void check_capture_permission(ScreenshotPortalProbe& portal, std::function<void(bool)> done) {
  if (auto known = permission_without_portal()) return done(*known);
  // A portal answering false still passes when a capture tool for this session is installed.
  portal.query(
      [done = std::move(done)](bool available) { done(available || capture_tool_works()); });
}

}  // namespace vextral
