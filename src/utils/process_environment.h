// The environment of the processes the host starts. WebKit starts its web and network processes
// with a copy of the host's own environment, and JavaScriptCore, Mesa and GDK read options from
// it. So the host puts two kinds of settings into its own environment at start:
// - for its web processes: they stay for the whole run (a web process that crashed is started
//   again with them);
// - for the host alone (GDK's and EGL's set-up in this process): they are taken back once the web
//   context has been made, before the first web process starts.
// Every other program the host starts (the engine, the screenshot tool, wl-copy, the browser for
// links, the installer) gets the environment without either kind.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vextral {

struct EnvironmentSetting {
  const char* name;
  const char* value;
};

// What the host asks of its web processes (docs/memory.md tells what each saves).
std::span<const EnvironmentSetting> web_process_settings();

// What the host asks of its own GDK and EGL: on Mesa's software renderer (`software`), neither
// sets up OpenGL in the host, which draws nothing with it (none without).
std::span<const EnvironmentSetting> host_only_settings(bool software);

// Put each setting into this process's environment unless the environment already names it (a
// value the user chose is kept, and passed on as before). Call before any thread starts.
void set_web_process_environment(std::span<const EnvironmentSetting> settings);
void set_host_only_environment(std::span<const EnvironmentSetting> settings);

// Takes the host-only settings out of this process's environment again. Call on the main loop,
// once the web context has been made; the second and later calls change nothing.
void end_host_only_environment();

// The names either kind of setting added that are still in this process's environment.
std::vector<std::string> added_variables();

// This process's environment without the variables either kind of setting added, as "NAME=value"
// entries: the environment of every program the host starts.
std::vector<std::string> program_environment();

// program_environment() in the form exec and GLib take: a null-terminated array of C strings that
// lives as long as the block.
class EnvironmentBlock {
 public:
  EnvironmentBlock();
  char** data() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace vextral
