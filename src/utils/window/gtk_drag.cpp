#include "utils/window/gtk_drag.h"

#include <string_view>

namespace vextral {

namespace {

constexpr const char* kLastPress = "vextral-last-press";

gboolean on_button_press(GtkWidget* view, GdkEvent* event, gpointer) {
  // A copy per view; WebKit still handles the press (the page sees it as usual).
  g_object_set_data_full(G_OBJECT(view), kLastPress, gdk_event_copy(event),
                         reinterpret_cast<GDestroyNotify>(gdk_event_free));
  return FALSE;
}

const GdkEventButton* last_press(WebKitWebView* view) {
  auto* event = static_cast<GdkEvent*>(g_object_get_data(G_OBJECT(view), kLastPress));
  return event ? &event->button : nullptr;
}

// Whether the primary button is down now, as GDK last saw it (X11 and Wayland alike).
bool primary_button_held(GdkWindow* window, GdkDevice* pointer) {
  GdkModifierType mask{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

// The page never sees the release of a press that became a window move (the window manager or
// GDK's emulation takes the pointer), so it is told of one now; otherwise the view keeps a
// pressed button and later pointer motion would select or drag inside the page.
void release_in_view(WebKitWebView* view, const GdkEventButton& press) {
  GdkEvent* release = gdk_event_copy(reinterpret_cast<const GdkEvent*>(&press));
  release->button.type = GDK_BUTTON_RELEASE;
  release->button.state = static_cast<GdkModifierType>(release->button.state | GDK_BUTTON1_MASK);
  gtk_widget_event(GTK_WIDGET(view), release);
  gdk_event_free(release);
}

}  // namespace

void track_button_presses(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), nullptr);
}

Result<bool> begin_window_move(GtkWindow* window, WebKitWebView* view) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !gtk_widget_get_visible(GTK_WIDGET(window))) {
    return make_error("the window is not shown");
  }
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window)));
  if (!pointer || !primary_button_held(gdk_window, pointer)) return false;

  const GdkEventButton* press = last_press(view);
  int x = 0, y = 0;
  guint32 time = GDK_CURRENT_TIME;
  if (press && press->button == GDK_BUTTON_PRIMARY) {
    // The move follows the pointer from where the button went down.
    x = static_cast<int>(press->x_root);
    y = static_cast<int>(press->y_root);
    time = press->time;
    release_in_view(view, *press);
  } else {
    gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, time);
  return true;
}

Result<std::string> title_bar_action(GtkWindow* window, WebKitWebView* view) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !gtk_widget_get_visible(GTK_WIDGET(window))) {
    return make_error("the window is not shown");
  }
  gchar* setting = nullptr;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(window)), "gtk-titlebar-double-click", &setting,
               nullptr);
  std::string action = setting ? setting : "none";
  g_free(setting);

  // The same rules as GTK's own title bar: every maximise variant toggles maximised, and only
  // for a window that can be resized.
  if (std::string_view(action).starts_with("toggle-maximize")) {
    if (!gtk_window_get_resizable(window) ||
        gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_NORMAL) {
      return std::string("none");
    }
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return std::string("toggle-maximize");
  }
  if (action == "minimize") {
    gtk_window_iconify(window);
  } else if (action == "lower") {
    gdk_window_lower(gdk_window);
  } else if (action == "menu") {
    const GdkEventButton* press = last_press(view);
    if (!press ||
        !gdk_window_show_window_menu(
            gdk_window, const_cast<GdkEvent*>(reinterpret_cast<const GdkEvent*>(press)))) {
      return std::string("none");
    }
  } else {
    return std::string("none");
  }
  return action;
}

}  // namespace vextral
