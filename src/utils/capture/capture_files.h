// The temporary picture files of screen captures: <data dir>/tmp/<v4 UUID>.png.
#pragma once

#include <filesystem>

#include "states/app_context.h"
#include "utils/result.h"

namespace vextral {

// A fresh path in the tmp folder (created with its parents). Error: the system error text.
Result<std::filesystem::path> new_capture_file(const AppContext& app);

// Removes capture files left by earlier runs (a tool that failed or was killed leaves its file).
// Only names of the form <UUID>.png are touched. Returns how many were removed.
int clean_capture_files(const AppContext& app);

}  // namespace vextral
