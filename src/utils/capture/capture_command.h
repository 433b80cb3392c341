// The command line of the screenshot tool: VEXTRAL_SCREENSHOT_CMD when set, else the first
// installed of the desktops' region-capture tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "utils/result.h"

namespace vextral {

// What the desktop session offers the tools.
struct CaptureSession {
  bool x11 = true;              // an X11 session: the X-only tools (maim, scrot, import) can work
  bool wlr_screencopy = false;  // a Wayland compositor with wlroots' screencopy (grim works)
};

// `override_cmd`: the value of VEXTRAL_SCREENSHOT_CMD or null; a command line split as a shell
// would (quotes allowed, nothing expanded, no shell run), `file` appended as the last argument.
// `installed`: whether a program is on PATH. Error: a text telling what to install.
Result<std::vector<std::string>> capture_command(
    const std::string& file, const char* override_cmd,
    const std::function<bool(const std::string&)>& installed, const CaptureSession& session = {});

// Whether `program` is an executable on PATH.
bool program_installed(const std::string& program);

}  // namespace vextral
