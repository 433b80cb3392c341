// How the web views are drawn on this machine: GPU-backed or in software.
#pragma once

#include <filesystem>

namespace vextral {

// Whether OpenGL on this machine is Mesa's software renderer: forced by LIBGL_ALWAYS_SOFTWARE
// (`libgl_always_software`: the variable's value or null; on for "1", "true", "y" or "yes"), or
// no GPU render node under `dri_dir` (virtual machines, containers, sessions without a GPU).
bool software_rendering(const char* libgl_always_software,
                        const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace vextral
