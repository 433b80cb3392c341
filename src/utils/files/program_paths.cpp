/*
 * Finds the host from the launcher's folder and the launcher from the host's folder, trying the
 * installed layout and the build layout in opposite orders; the relative hops come from the two
 * macros.
 */
#include "utils/files/program_paths.h"

#include <system_error>

// Relative paths between the installed folders (cmake/InstallLayout.cmake sets both).
#ifndef VEXTRAL_ENGINE_FROM_BINDIR
#define VEXTRAL_ENGINE_FROM_BINDIR "../lib/vextral-desktop"
#endif
#ifndef VEXTRAL_BINDIR_FROM_PKGLIB
#define VEXTRAL_BINDIR_FROM_PKGLIB "../../bin"
#endif

namespace vextral {

namespace {

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::filesystem::path host_program_from(const std::filesystem::path& launcher_dir) {
  // lexically_normal folds the ".." steps without touching the disk, e.g.
  // /usr/bin/../lib/vextral-desktop/X becomes /usr/lib/vextral-desktop/X.
  auto installed = (launcher_dir / VEXTRAL_ENGINE_FROM_BINDIR / kHostProgram).lexically_normal();
  if (is_file(installed)) return installed;
  // The fallback is returned without checking that it exists.
  return launcher_dir / kHostProgram;
}

std::filesystem::path launcher_program_from(const std::filesystem::path& host_dir) {
  auto beside = host_dir / kLauncherProgram;
  if (is_file(beside)) return beside;
  return (host_dir / VEXTRAL_BINDIR_FROM_PKGLIB / kLauncherProgram).lexically_normal();
}

}  // namespace vextral
