// The desktop host: start-up, setup of the windows and the GTK main loop.
#pragma once

namespace vextral {

// Runs the desktop application; returns the process exit status.
int run_desktop(int argc, char** argv);

}  // namespace vextral
