// Starting and ending engine processes: shared by the one-shot runs and the warm engines.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "utils/result.h"

namespace vextral {

using EngineClock = std::chrono::steady_clock;

// Closes a descriptor once, on every path out.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset();

 private:
  int fd_;
};

struct SpawnedEngine {
  pid_t pid = -1;
  UniqueFd input;   // our end of its standard input (a socket; invalid when not asked for)
  UniqueFd output;  // its standard output
};

// Starts `path` with `args` (no shell) in a process group of its own, with OMP_THREAD_LIMIT=1 in
// the environment, standard error to /dev/null and no descriptor of ours but the standard three.
// Standard input is a socket when `with_input` (writes to an engine that has quit fail with
// EPIPE under MSG_NOSIGNAL instead of raising SIGPIPE), else /dev/null.
Result<SpawnedEngine> spawn_engine(const std::string& path, const std::vector<std::string>& args,
                                   bool with_input);

// Kills the engine's whole process group (it is its leader) and reaps it.
void kill_and_reap(pid_t pid);

// Waits until the deadline for the child to end, without reaping it: while it is a zombie its
// process group id cannot be reused, so the group can still be killed safely. Returns false on
// time-out.
bool wait_for_exit(pid_t pid, EngineClock::time_point deadline);

int milliseconds_left(EngineClock::time_point deadline);

}  // namespace vextral
