// The desktop host: start-up, setup of the windows and the GTK main loop.
#pragma once

#include "main/command_line.h"

namespace vextral {

// Runs the desktop application; returns the process exit status. argv goes to GTK and to a
// relaunch after an update.
int run_desktop(int argc, char** argv, const CommandLine& flags);

}  // namespace vextral
