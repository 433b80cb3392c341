// A way of letting the user drag out a screen region into a picture file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "utils/result.h"

namespace vextral {

// How one capture ended.
struct CaptureEnd {
  // finished: the tool ended normally; `file` is where the picture should be (absent or missing
  // when the user cancelled). failed: the tool failed or was killed; `detail` says how.
  enum class Kind { finished, failed };
  Kind kind = Kind::finished;
  std::optional<std::filesystem::path> file;
  bool delete_file = true;  // the file is ours to remove once read
  std::string detail;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // Starts a capture into `file` and returns at once. `done` runs once, on the main loop, when
  // the capture ends. Error: the capture could not be started (`done` never runs).
  virtual Status start(const std::filesystem::path& file, std::function<void(CaptureEnd)> done) = 0;
};

}  // namespace vextral
