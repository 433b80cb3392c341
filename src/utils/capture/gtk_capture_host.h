// The capture's view of the desktop shell: permission, permissions window, failure box, event.
#pragma once

#include "utils/capture/screenshot.h"

namespace vextral {

class DesktopShell;

class DesktopCaptureHost : public CaptureHost {
 public:
  explicit DesktopCaptureHost(DesktopShell& shell) : shell_(shell) {}
  bool permission() override;
  void open_permissions_window() override;
  void show_failure() override;
  void emit_screenshot(const std::string& data_url) override;
  void run_task(std::function<void()> task) override;
  void prepare_engine() override;

 private:
  DesktopShell& shell_;
};

}  // namespace vextral
