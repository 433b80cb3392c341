#include "utils/process_environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace vextral {
namespace {

constexpr EnvironmentSetting kHostOnlySettings[] = {
    // GDK asks GLX for its visuals when it opens the display, and WebKit's UI side sets up EGL for
    // views it could composite on the GPU. On Mesa's software renderer each loads the driver and
    // its LLVM (about 19 MiB of the host's own memory) while the views are drawn in shared memory
    // (hardware acceleration is off there). The web process needs EGL: it is started after these
    // are taken back. The network process, which WebKit starts with the context, gets them too
    // and draws nothing.
    {"GDK_GL", "disable"},
    {"__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null"},
};

// The names this process added. The environment changes under the same lock, so that a thread
// starting a program never copies it halfway through a change.
std::mutex names_lock;
std::vector<std::string> added_names;

bool is_added(const char* entry) {
  for (const auto& name : added_names) {
    if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const EnvironmentSetting> host_only_settings(bool software) {
  if (!software) return {};
  return kHostOnlySettings;
}

void set_host_only_environment(std::span<const EnvironmentSetting> settings) {
  std::lock_guard hold(names_lock);
  for (const auto& setting : settings) {
    if (std::getenv(setting.name)) continue;
    if (::setenv(setting.name, setting.value, 0) == 0) added_names.emplace_back(setting.name);
  }
}

void end_host_only_environment() {
  std::lock_guard hold(names_lock);
  for (const auto& name : added_names) ::unsetenv(name.c_str());
  added_names.clear();
}

std::vector<std::string> host_only_variables() {
  std::lock_guard hold(names_lock);
  return added_names;
}

std::vector<std::string> program_environment() {
  std::lock_guard hold(names_lock);
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!is_added(*entry)) env.emplace_back(*entry);
  }
  return env;
}

EnvironmentBlock::EnvironmentBlock() : entries_(program_environment()) {
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace vextral
