// The client side of the control socket (utils/app/control_socket.h): how `vextral-desktop
// --capture` and `--show` reach the running copy. Plain POSIX, no GLib, so that the launcher can
// use it without loading the desktop libraries.
#pragma once

#include <filesystem>
#include <string>

#include "utils/result.h"

namespace vextral {

// $XDG_RUNTIME_DIR/com.quorv.vextral.control, or beside the single-instance lock
// ($XDG_CACHE_HOME/locks/com.quorv.vextral.control) when there is no runtime folder.
std::filesystem::path control_socket_path();

// Sends one command to the running copy and waits (at most a few seconds) for its answer.
// Error: nobody listens, or the host's error text.
Status send_control_command(const std::filesystem::path& path, const std::string& command);

// `vextral-desktop --capture` / `--show` when another copy holds the single-instance lock: sends
// the command over the control socket, retrying for a few seconds while that copy starts up.
Status send_to_running_copy(const std::string& command);

// A start while another copy runs: a plain one leaves that copy alone, --capture and --show
// (`capture`, `show`) are sent to it.
Status forward_second_start(bool capture, bool show);

}  // namespace vextral
