// The tray: an indicator icon (StatusNotifierItem, or an XEmbed icon where only that exists)
// with the menu of tray_texts.h, its clicks, retitling and the busy animation.
#pragma once

#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "utils/facilities/shell_ports.h"
#include "utils/tray/tray_animation.h"

namespace vextral {

class DesktopShell;

class GtkTray : public TrayPort, public TrayIconSink {
 public:
  // Main thread. `capture` starts a screen capture; the menu's language comes from the settings
  // text read at start-up.
  GtkTray(DesktopShell& shell, std::function<void()> capture, const std::string& settings_text);
  ~GtkTray() override;

  // Any thread.
  Status start_animation() override;
  Status update_locale(const std::string& locale) override;

  // TrayIconSink, for the animation thread.
  Status show_frame(int index) override;
  Status show_normal() override;

 private:
  void build_menu(const std::string& locale);
  void on_item(const std::string& item);
  void choose_file();
  static void on_activate(GtkMenuItem* item, gpointer self);
  // The icon file of a picture name in the private icon folder.
  std::string icon_path(const std::string& name) const;

  DesktopShell& shell_;
  std::function<void()> capture_;
  std::string icons_dir_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*> items_;
  std::unique_ptr<TrayAnimation> animation_;
};

}  // namespace vextral
