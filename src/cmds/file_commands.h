// Bodies of the file commands the pages use for files they got from the system's dialogs.
#pragma once

#include <string>

#include "utils/result.h"

namespace vextral {

// Whole file as UTF-8 text; "failed to open file" or "failed to read file".
Result<std::string> read_file_string(const std::string& file);
// Whole file as a data URL; the system error text on failure.
Result<std::string> read_file_dataurl(const std::string& file);
// Decodes `b64` and writes it to `file`; "failed decode base64" (nothing touched) or the system
// error text.
Status save_file_b64(const std::string& file, const std::string& b64);

}  // namespace vextral
