/*
 * Runs the GTK tray indicator. It writes the built-in icons to a cache folder and creates the
 * indicator and its menu. It sends menu clicks to window, capture and quit actions, and lets other
 * threads relabel the menu or swap the icon. Every GTK call runs on the main thread: other threads
 * hand work over through run_on_main or post_to_main, and file reading goes to the worker pool.
 */
#include "utils/tray/gtk_tray.h"

#include <gio/gio.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "utils/app/child_processes.h"
#include "utils/engine/engine_runner.h"
#include "utils/facilities/main_thread.h"
#include "utils/files/paths.h"
#include "utils/tray/choose_file.h"
#include "utils/tray/tray_texts.h"
#include "utils/window/gtk_shell.h"
#include "utils/worker_pool.h"

namespace vextral {

namespace {

constexpr const char* kResourcePrefix = "/com/quorv/vextral/tray/";
constexpr const char* kNormalIcon = "tray_icon";

std::string frame_name(int index) {
  char name[32];
  // Frame numbers start at 01: index 0 gives tray_busy_01.
  std::snprintf(name, sizeof name, "tray_busy_%02d", index + 1);
  return name;
}

// The indicator takes icon names from a theme folder, so the compiled-in pictures are written
// once into a private folder (rewritten only when they differ, e.g. after an update).
std::string write_icon_folder() {
  auto dir = user_cache_dir() / "vextral-desktop" / "tray-icons";
  // Owner-only folder; the call is harmless when it already exists.
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::vector<std::string> names = {kNormalIcon};
  for (int i = 0; i < kTrayFrameCount; ++i) names.push_back(frame_name(i));
  for (const auto& name : names) {
    std::string resource = std::string(kResourcePrefix) + name + ".png";
    GBytes* bytes =
        g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
      spdlog::error("tray icon {} missing from the resources", name);
      continue;
    }
    gsize size = 0;
    const auto* data = static_cast<const gchar*>(g_bytes_get_data(bytes, &size));
    auto file = dir / (name + ".png");
    gchar* old = nullptr;
    gsize old_size = 0;
    // A missing file or a size or content difference means the icon is rewritten; identical icons
    // are left alone.
    bool same = g_file_get_contents(file.c_str(), &old, &old_size, nullptr) && old_size == size &&
                memcmp(old, data, size) == 0;
    g_free(old);
    // A failed write is logged and the loop goes on, so the indicator may lack that one picture.
    if (!same && !g_file_set_contents(file.c_str(), data, static_cast<gssize>(size), nullptr)) {
      spdlog::error("tray icon {} not written to {}", name, dir.string());
    }
    g_bytes_unref(bytes);
  }
  return dir.string();
}

}  // namespace

GtkTray::GtkTray(DesktopShell& shell, std::function<void()> capture,
                 const std::string& settings_text)
    : shell_(shell), capture_(std::move(capture)) {
  // Icons are named by their absolute file paths rather than through an icon theme path: the
  // indicator's theme-change handler reads past the end of the search path when its folder is
  // not on it (seen as a crash under AddressSanitizer).
  icons_dir_ = write_icon_folder();
  // The icon folder must be written first, since the indicator is given an icon file path inside
  // it.
  indicator_ = app_indicator_new("vextral-desktop", icon_path(kNormalIcon).c_str(),
                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator_, "Vextral Desktop");
  build_menu(tray_locale(settings_text));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // Made last, once the indicator exists, because the animation calls back into this object's
  // show_frame and show_normal.
  animation_ = std::make_unique<TrayAnimation>(shell_.app().global, *this);
}

GtkTray::~GtkTray() {
  // The animation goes first, so it stops calling the icon methods before the indicator is
  // released.
  animation_.reset();
  g_clear_object(&indicator_);
}

void GtkTray::build_menu(const std::string& locale) {
  menu_ = gtk_menu_new();
  for (const char* item : kTrayItems) {
    // A separator is placed just before "quit", so it stands apart from the other items.
    if (std::string(item) == "quit") {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
    }
    GtkWidget* widget = gtk_menu_item_new_with_label(tray_text(locale, item).c_str());
    // Stores the pointer to the static item name, which lives as long as the program, and
    // on_activate reads it back to tell the items apart.
    g_object_set_data(G_OBJECT(widget), "vextral-item", const_cast<char*>(item));
    g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
    // Kept by name so update_locale can relabel each item and the middle click can target one.
    items_[item] = widget;
  }
  gtk_widget_show_all(menu_);
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  // Indicators open the menu on a left click; the middle click shows the main window.
  app_indicator_set_secondary_activate_target(indicator_, items_["show_main_window"]);
}

void GtkTray::on_activate(GtkMenuItem* item, gpointer self) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vextral-item"));
  // Items without the tag are ignored.
  if (id) static_cast<GtkTray*>(self)->on_item(id);
}

void GtkTray::on_item(const std::string& item) {
  spdlog::info("tray: {}", item);
  auto show = [this](const char* label) {
    if (auto shown = shell_.set_show(label, true); !shown) spdlog::warn("{}", shown.error());
  };
  if (item == "capture") {
    capture_();
  } else if (item == "choose_file") {
    show("quick");
    choose_file();
  } else if (item == "show_quick_window") {
    show("quick");
  } else if (item == "show_main_window") {
    show("main");
  } else if (item == "settings") {
    show("settings");
  } else if (item == "quit") {
    // The engine child processes are ended before the shell quits.
    int ended = terminate_children(ocr_engine_path());
    if (ended > 0) spdlog::info("{} engine processes ended", ended);
    shell_.quit(0);
  }
}

// The dialog runs without blocking the loop; reading the file runs on the pool.
void GtkTray::choose_file() {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      nullptr, shell_.window("quick"), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "*");
  for (const char* ext : kChooseFileExtensions) {
    gtk_file_filter_add_pattern(filter, (std::string("*.") + ext).c_str());
  }
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  // The unary + turns the captureless lambda into a plain function pointer, as G_CALLBACK needs;
  // the tray comes through the user data.
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer self) {
                     auto* tray = static_cast<GtkTray*>(self);
                     gchar* name = response == GTK_RESPONSE_ACCEPT
                                       ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))
                                       : nullptr;
                     // The dialog is released on every response, accepted or not, which ends its
                     // lifetime from show.
                     g_object_unref(d);
                     if (!name) return;  // cancelled
                     // Copied before g_free, because the pool task runs later.
                     std::string path = name;
                     g_free(name);
                     DesktopShell* shell = &tray->shell_;
                     // Only the shell pointer and the path are captured; reading the file runs on
                     // the pool, and the emit goes back to the main thread.
                     shell->app().pool->post([shell, path] {
                       auto payload = choose_file_payload(path);
                       if (!payload) return;  // unreadable or empty
                       post_to_main([shell, payload = std::move(*payload)] {
                         shell->emit_to("quick", kChooseFileEvent, payload);
                       });
                     });
                   }),
                   this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Status GtkTray::start_animation() {
  animation_->start();
  return ok_status();
}

Status GtkTray::update_locale(const std::string& locale) {
  // Labels are changed on the main thread through run_on_main, and its Status is returned.
  return run_on_main([&]() -> Status {
    for (const char* item : kTrayItems) {
      gtk_menu_item_set_label(GTK_MENU_ITEM(items_[item]), tray_text(locale, item).c_str());
    }
    spdlog::info("tray locale {}", locale);
    return ok_status();
  });
}

std::string GtkTray::icon_path(const std::string& name) const {
  return icons_dir_ + "/" + name + ".png";
}

Status GtkTray::show_frame(int index) {
  // The path is built on the caller's thread and moved into the task; the icon change itself waits
  // for the main loop, while this returns ok at once.
  post_to_main([this, name = icon_path(frame_name(index))] {
    app_indicator_set_icon_full(indicator_, name.c_str(), "busy");
  });
  return ok_status();
}

Status GtkTray::show_normal() {
  post_to_main([this, name = icon_path(kNormalIcon)] {
    app_indicator_set_icon_full(indicator_, name.c_str(), "Vextral Desktop");
  });
  return ok_status();
}

}  // namespace vextral
