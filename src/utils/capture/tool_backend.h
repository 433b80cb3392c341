// Capture through a command-line tool (capture_command()), run without a shell. Its output is
// logged; its end is reported on the main loop.
#pragma once

#include "utils/capture/capture_backend.h"
#include "utils/capture/capture_command.h"

namespace vextral {

class ToolBackend : public CaptureBackend {
 public:
  // `session` tells which tools can work on this desktop; asked at every start. By default an
  // X11 session.
  explicit ToolBackend(std::function<CaptureSession()> session = {})
      : session_(std::move(session)) {}
  Status start(const std::filesystem::path& file, std::function<void(CaptureEnd)> done) override;

 private:
  std::function<CaptureSession()> session_;
};

}  // namespace vextral
