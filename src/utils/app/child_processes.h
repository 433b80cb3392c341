// Ending the helper programs the host started (the local engine `ocr`) when the user quits.
#pragma once

#include <filesystem>

namespace vextral {

// Sends SIGTERM to every child process of this process whose executable is `exe`. Returns how
// many were signalled. Children are found through /proc, so the engine runner needs no registry.
int terminate_children(const std::filesystem::path& exe);

}  // namespace vextral
