/*
 * Finds this process's own children through /proc and sends SIGTERM to each one whose executable
 * link resolves to the given path. Each numeric /proc entry is checked in turn: its parent pid is
 * read from stat, then its exe link is compared with the wanted path.
 */
#include "utils/app/child_processes.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

namespace vextral {

namespace {

// The parent pid from /proc/PID/stat ("pid (comm) state ppid ..."); comm may hold spaces and
// parentheses, so the fields are read after its last ')'.
pid_t parent_of(const std::filesystem::path& proc_dir) {
  std::ifstream in(proc_dir / "stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long ppid = -1;
  // The state character is skipped; the parent pid is the next field. Text that cannot be parsed
  // gives -1, which matches no process.
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return -1;
  return static_cast<pid_t>(ppid);
}

}  // namespace

int terminate_children(const std::filesystem::path& exe) {
  std::error_code ec;
  // If the path cannot be resolved, no process is signalled and 0 is returned.
  auto wanted = std::filesystem::weakly_canonical(exe, ec);
  if (ec) return 0;
  int signalled = 0;
  const pid_t self = getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(entry.path()) != self) continue;
    std::error_code link_ec;
    auto target = std::filesystem::read_symlink(entry.path() / "exe", link_ec);
    // A child that exited or whose link cannot be read is skipped rather than counted.
    if (link_ec || target != wanted) continue;
    if (kill(static_cast<pid_t>(std::stol(name)), SIGTERM) == 0) ++signalled;
  }
  return signalled;
}

}  // namespace vextral
