// What the pages learn about the operating system: {platform, arch, version, type, family}.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace vextral {

// os_release: the os-release file to read the version from (VERSION_ID; else the kernel release).
nlohmann::json os_info(const std::filesystem::path& os_release = "/etc/os-release");

}  // namespace vextral
