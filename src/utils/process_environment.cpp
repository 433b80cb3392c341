#include "utils/process_environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace vextral {
namespace {

constexpr EnvironmentSetting kWebProcessSettings[] = {
    // JavaScriptCore's optimising tier: its compiler and the code it keeps cost the web process
    // about 8 MiB with the three pages loaded, and our pages run as fast without it (their hot
    // code is the classifier's WebAssembly, which has tiers of its own).
    {"JSC_useDFGJIT", "0"},
};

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

// The names this process added, by kind. Written before any thread starts and when the host-only
// ones are taken back; the environment itself changes under the same lock, so that the engine's
// threads never copy it halfway through a change.
std::mutex& names_lock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string> added_web_names;
std::vector<std::string> added_host_names;

bool named_in(const std::vector<std::string>& names, const char* entry) {
  for (const auto& name : names) {
    if (std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') {
      return true;
    }
  }
  return false;
}

void set_missing(std::span<const EnvironmentSetting> settings, std::vector<std::string>& added) {
  std::lock_guard hold(names_lock());
  for (const auto& setting : settings) {
    if (std::getenv(setting.name)) continue;
    if (::setenv(setting.name, setting.value, 0) == 0) added.emplace_back(setting.name);
  }
}

}  // namespace

std::span<const EnvironmentSetting> web_process_settings() {
  return kWebProcessSettings;
}

std::span<const EnvironmentSetting> host_only_settings(bool software) {
  if (!software) return {};
  return kHostOnlySettings;
}

void set_web_process_environment(std::span<const EnvironmentSetting> settings) {
  set_missing(settings, added_web_names);
}

void set_host_only_environment(std::span<const EnvironmentSetting> settings) {
  set_missing(settings, added_host_names);
}

void end_host_only_environment() {
  std::lock_guard hold(names_lock());
  for (const auto& name : added_host_names) ::unsetenv(name.c_str());
  added_host_names.clear();
}

std::vector<std::string> added_variables() {
  std::lock_guard hold(names_lock());
  std::vector<std::string> names = added_web_names;
  names.insert(names.end(), added_host_names.begin(), added_host_names.end());
  return names;
}

std::vector<std::string> program_environment() {
  std::lock_guard hold(names_lock());
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!named_in(added_web_names, *entry) && !named_in(added_host_names, *entry)) {
      env.emplace_back(*entry);
    }
  }
  return env;
}

EnvironmentBlock::EnvironmentBlock() : entries_(program_environment()) {
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace vextral
