// Capture through the desktop portal's Screenshot interface (interactive selection) when a portal
// answers, else through the command-line tools. VEXTRAL_SCREENSHOT_CMD always selects the tool.
#pragma once

#include <libportal/portal.h>

#include "utils/capture/tool_backend.h"

namespace vextral {

// How long the portal may take, selection included, before the capture counts as failed (a
// portal backend that never answers would otherwise block every later capture).
inline constexpr unsigned kPortalTimeOutSeconds = 180;

class PortalBackend : public CaptureBackend {
 public:
  explicit PortalBackend(unsigned time_out_seconds = kPortalTimeOutSeconds);
  ~PortalBackend() override;
  Status start(const std::filesystem::path& file, std::function<void(CaptureEnd)> done) override;

 private:
  struct Request;
  static void on_screenshot(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean on_time_out(gpointer data);

  XdpPortal* portal_ = nullptr;
  unsigned time_out_seconds_;
  ToolBackend tools_;
};

}  // namespace vextral
