// Where the launcher `vextral-desktop` and the host it starts find each other. A build tree keeps
// both in bin/; an installed tree has the launcher in bin/ and the host beside the engine in the
// package's own lib/ folder (cmake/InstallLayout.cmake).
#pragma once

#include <filesystem>

namespace vextral {

inline constexpr const char* kLauncherProgram = "vextral-desktop";
inline constexpr const char* kHostProgram = "vextral-desktop-host";

// The host started by the launcher in `launcher_dir`: the installed place first, else beside it.
std::filesystem::path host_program_from(const std::filesystem::path& launcher_dir);

// The launcher of the host in `host_dir`: beside it, else at the installed place.
std::filesystem::path launcher_program_from(const std::filesystem::path& host_dir);

}  // namespace vextral
