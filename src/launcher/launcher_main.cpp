// The launcher `vextral-desktop`. Starting the host means loading GTK, WebKitGTK and their
// libraries, a few hundred milliseconds before main() even runs; `--capture` and `--show` only
// need to tell the running copy. So this small program, which links nothing but the C++ runtime,
// looks for a running copy first and forwards those two over the control socket; in every other
// case it becomes the host (exec: the same process, so tools that started it, a WebDriver among
// them, keep their handle on it). The command line and its messages are the host's: anything
// that is not a desktop start goes to the host unread.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "main/command_line.h"
#include "utils/app/control_client.h"
#include "utils/files/os_error.h"
#include "utils/files/paths.h"
#include "utils/files/program_paths.h"
#include "utils/files/single_instance.h"

namespace {

int start_host(char** argv) {
  auto host = vextral::host_program_from(vextral::executable_dir());
  execv(host.c_str(), argv);
  std::fprintf(stderr, "vextral-desktop: cannot start %s: %s\n", host.c_str(),
               vextral::os_error_text(errno).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto line = vextral::parse_command_line(argc, argv);
  if (!line || line->mode != vextral::RunMode::desktop) return start_host(argv);
  // A lock that cannot be read is the host's to report.
  auto lock = vextral::probe_single_instance();
  if (!lock || *lock == vextral::InstanceLock::acquired) return start_host(argv);
  auto sent = vextral::forward_second_start(line->capture, line->show);
  if (sent) return 0;
  std::fprintf(stderr, "%s\n", sent.error().c_str());
  return 1;
}
