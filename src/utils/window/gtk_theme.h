// The desktop's light or dark preference: the settings portal's color-scheme when a portal answers,
// else GTK's own settings. Reports changes through the callback (main thread).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vextral {

class ThemeWatcher {
 public:
  explicit ThemeWatcher(std::function<void(const std::string&)> on_change);
  ~ThemeWatcher();
  ThemeWatcher(const ThemeWatcher&) = delete;
  ThemeWatcher& operator=(const ThemeWatcher&) = delete;

  // "light" or "dark".
  std::string current() const;

 private:
  static void on_gtk_setting(GObject*, GParamSpec*, gpointer self);
  static void on_portal_signal(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* params, gpointer self);
  static void on_portal_read(GObject* source, GAsyncResult* result, gpointer self);
  void set_portal_scheme(GVariant* value);
  void update();

  std::function<void(const std::string&)> on_change_;
  int portal_scheme_ = -1;  // -1: no portal answer; 0 no preference, 1 dark, 2 light
  std::string last_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  gulong gtk_handlers_[2] = {0, 0};
  GCancellable* cancel_ = nullptr;
};

}  // namespace vextral
