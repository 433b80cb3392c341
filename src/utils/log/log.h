// The host's one log file: $XDG_STATE_HOME/<bundle id>/VextralDesktop.log, level info and above,
// UTC time stamps; a file larger than 40000 bytes at start is deleted and a new one begun, and a
// file that reaches 40000 bytes while running is emptied and begun again.
#pragma once

#include <filesystem>
#include <string>

#include "utils/result.h"

namespace vextral {

inline constexpr std::uintmax_t kLogSizeLimit = 40000;

// Sets up the default spdlog logger on the log file. Call once at start-up.
Status init_log(const std::filesystem::path& log_dir);

// Logs "mark STAGE MS", MS the wall clock in milliseconds since the epoch: the stages of a capture
// as bench/capture times them against the page's own marks and the clipboard.
void log_mark(const char* stage);

// Path of the log file in `log_dir`.
std::filesystem::path log_file_path(const std::filesystem::path& log_dir);

}  // namespace vextral
