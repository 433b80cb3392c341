// The capture's view of the desktop shell: permission, permissions window, failure box, event.
#pragma once

#include "utils/app/portal_probe.h"
#include "utils/capture/screenshot.h"

namespace vextral {

class DesktopShell;

// Shell and probe are held as references, not copies, so both must outlive this host.
class DesktopCaptureHost : public CaptureHost {
 public:
  // The probe answers the permission asynchronously, unlike a synchronous check.
  DesktopCaptureHost(DesktopShell& shell, ScreenshotPortalProbe& portal)
      : shell_(shell), portal_(portal) {}
  void permission(std::function<void(bool)> done) override;
  void open_permissions_window() override;
  void show_failure() override;
  void emit_screenshot(const std::string& data_url) override;
  void run_task(std::function<void()> task) override;
  void prepare_page() override;
  void prepare_engine() override;
  // Empty base defaults are overridden here so that early recognition can run.
  void recognize_early(const std::string& data_url) override;

 private:
  DesktopShell& shell_;
  ScreenshotPortalProbe& portal_;
};

}  // namespace vextral
