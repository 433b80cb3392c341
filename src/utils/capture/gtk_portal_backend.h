// Capture through the desktop portal's Screenshot interface (interactive selection) when a portal
// answers, else through the command-line tools. VEXTRAL_SCREENSHOT_CMD always selects the tool.
#pragma once

#include <libportal/portal.h>

#include "utils/app/portal_probe.h"
#include "utils/capture/tool_backend.h"

namespace vextral {

// How long the portal may take, selection included, before the capture counts as failed (a
// portal backend that never answers would otherwise block every later capture).
inline constexpr unsigned kPortalTimeOutSeconds = 180;

class PortalBackend : public CaptureBackend {
 public:
  explicit PortalBackend(unsigned time_out_seconds = kPortalTimeOutSeconds);
  ~PortalBackend() override;
  // Whether the portal answers is asked without blocking: when that is not known yet, the
  // capture starts once the bus has answered, and a screenshot tool that cannot start then ends
  // the capture as failed.
  Status start(const std::filesystem::path& file, std::function<void(CaptureEnd)> done) override;

  // Whether the portal answers; the permission check asks through the same probe.
  ScreenshotPortalProbe& portal_probe() { return probe_; }

 private:
  struct Request;
  void start_portal(const std::filesystem::path& file, std::function<void(CaptureEnd)> done);
  static void on_screenshot(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean on_time_out(gpointer data);

  XdpPortal* portal_ = nullptr;
  ScreenshotPortalProbe probe_;
  unsigned time_out_seconds_;
  ToolBackend tools_;
};

}  // namespace vextral
