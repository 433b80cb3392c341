// Capture through a command-line tool (capture_command()), run without a shell. Its output is
// logged; its end is reported on the main loop.
#pragma once

#include "utils/capture/capture_backend.h"

namespace vextral {

class ToolBackend : public CaptureBackend {
 public:
  Status start(const std::filesystem::path& file, std::function<void(CaptureEnd)> done) override;
};

}  // namespace vextral
