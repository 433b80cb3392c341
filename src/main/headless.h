// The modes that run without a display:
//   --serve [--addr A] [--port P]      the upload service alone, until SIGINT or SIGTERM
//   --ocr FILE [--lang L] [--quick]    the recognition result of one picture on standard output
#pragma once

namespace vextral {

// Runs the mode named on the command line; returns the exit status (2 for a bad command line).
int run_headless(int argc, char** argv);

}  // namespace vextral
