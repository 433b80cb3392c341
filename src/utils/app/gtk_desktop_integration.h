// The tray, the global shortcuts, the screen capture and the control socket, plugged into the
// desktop shell. Created on the main thread after the windows are set up, before the loop runs.
#pragma once

#include <memory>
#include <string>

#include "utils/app/control_socket.h"
#include "utils/capture/gtk_capture_host.h"
#include "utils/capture/gtk_portal_backend.h"
#include "utils/capture/screenshot.h"

namespace vextral {

class DesktopShell;

class DesktopIntegration {
 public:
  DesktopIntegration(DesktopShell& shell, const std::string& settings_text);
  ~DesktopIntegration();

  // fire_screenshot_event. Main thread.
  void capture();
  // The main window, or the permissions window when a capture cannot work here, shown once the
  // permission check has answered: at once on X11, on Wayland when the portal has answered (the
  // loop runs meanwhile; a portal that hangs counts as none after two seconds).
  void show_start_window();

 private:
  void on_control(const std::string& command);  // main thread

  DesktopShell& shell_;
  PortalBackend backend_;
  DesktopCaptureHost host_;
  ScreenCapture screenshot_;
  std::unique_ptr<ControlServer> control_;
};

}  // namespace vextral
