/*
 * Resolves per-user folders from the XDG variables, falling back to folders under HOME, or under
 * /tmp when HOME is unset or empty; the app data and log folders append the build's bundle id.
 */
#include "utils/files/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "build_config.h"

namespace vextral {
namespace {

std::filesystem::path home_dir() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path("/tmp");
}

// An XDG variable must hold an absolute path to count; otherwise the default applies.
std::filesystem::path xdg_dir(const char* var, const char* fallback_under_home) {
  const char* value = std::getenv(var);
  // A relative value such as "data" is ignored just like an unset one.
  if (value && value[0] == '/') return value;
  return home_dir() / fallback_under_home;
}

}  // namespace

std::filesystem::path app_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share") / config::kBundleId;
}
std::filesystem::path app_log_dir() {
  return xdg_dir("XDG_STATE_HOME", ".local/state") / config::kBundleId;
}
std::filesystem::path user_cache_dir() {
  return xdg_dir("XDG_CACHE_HOME", ".cache");
}
std::filesystem::path user_config_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the current directory is used; if that fails too, the
  // returned path is empty.
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace vextral
