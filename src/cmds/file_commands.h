// Bodies of the file commands the pages use for files they got from the system's dialogs.
#pragma once

#include <cstddef>
#include <string>

#include "utils/result.h"

namespace vextral {

// The largest file the pages are handed: its data URL (a third larger) travels to the page as
// one text, which a web view cannot hold without bound.
inline constexpr std::size_t kMaxPageFileBytes = 200 * 1024 * 1024;

// Whole file as UTF-8 text; "failed to open file" or "failed to read file".
Result<std::string> read_file_string(const std::string& file);
// Whole regular file of at most kMaxPageFileBytes as a data URL; the system error text on
// failure ("File too large (os error 27)" beyond the limit), "not a regular file" for a pipe or
// a device.
Result<std::string> read_file_dataurl(const std::string& file);
// Decodes `b64` and replaces `file` with it atomically; "failed decode base64" (nothing touched)
// or the system error text.
Status save_file_b64(const std::string& file, const std::string& b64);

}  // namespace vextral
