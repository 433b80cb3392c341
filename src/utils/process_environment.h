// The environment of the processes the host starts. GDK and WebKit's UI side read options for
// the host's own OpenGL set-up from the environment; WebKit's processes inherit the host's
// environment, and so does every program the host starts. So the settings meant for the host
// alone are put into its environment before GTK starts and taken back once the web context has
// been made (before the first web process starts), and every program the host starts itself (the
// engine, the screenshot tool, wl-copy, the browser for links, the installer, the host again on a
// relaunch) gets the environment without them meanwhile.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vextral {

struct EnvironmentSetting {
  const char* name;
  const char* value;
};

// What the host asks of its own GDK and EGL: on Mesa's software renderer (`software`), neither
// sets up OpenGL in the host, which draws nothing with it (none without).
std::span<const EnvironmentSetting> host_only_settings(bool software);

// Puts each setting into this process's environment unless the environment already names it (a
// value the user chose is kept, and passed on as before). Call before any thread starts.
void set_host_only_environment(std::span<const EnvironmentSetting> settings);

// Takes the settings out of this process's environment again. Call on the main loop once the web
// context has been made; later calls change nothing.
void end_host_only_environment();

// The names set_host_only_environment added that are still in this process's environment.
std::vector<std::string> host_only_variables();

// This process's environment without those variables, as "NAME=value" entries: the environment
// of every program the host starts.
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
