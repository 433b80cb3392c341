// Writes a whole file through a temporary file and a rename, so that readers never see half of it.
#pragma once

#include <filesystem>
#include <string_view>

#include "utils/result.h"

namespace vextral {

Status write_file_atomic(const std::filesystem::path& path, std::string_view content);

}  // namespace vextral
