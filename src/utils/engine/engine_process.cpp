/*
 * Process plumbing for the engines. spawn_engine wires standard output to a pipe and standard
 * input to a socket or /dev/null. It then starts the engine with posix_spawn in its own process
 * group, with reset signals and an adjusted environment. UniqueFd owns each descriptor, so every
 * early return closes what was opened so far. wait_for_exit polls without reaping, which leaves
 * kill_and_reap able to target the group afterwards; milliseconds_left turns a deadline into a
 * timeout count.
 */
#include "utils/engine/engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "utils/process_environment.h"

namespace vextral {
namespace {

// The programs' environment with OMP_THREAD_LIMIT=1: OpenMP threading inside the recogniser makes
// it several times slower and is only read when the engine starts.
std::vector<std::string> child_environment() {
  // Existing entries are removed first, so exactly one OMP_THREAD_LIMIT entry remains.
  std::vector<std::string> env = program_environment();
  std::erase_if(env,
                [](const std::string& entry) { return entry.starts_with("OMP_THREAD_LIMIT="); });
  env.emplace_back("OMP_THREAD_LIMIT=1");
  return env;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The self-move check keeps the object from closing its own descriptor.
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void UniqueFd::reset() {
  // A negative value means nothing is owned, so calling reset twice is harmless.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int milliseconds_left(EngineClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - EngineClock::now());
  // Clamped so a passed deadline gives 0 rather than a negative count: a deadline 30 ms ago gives
  // 0.
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// kill(-pid) signals every member of the group led by pid; kill(pid) also signals the engine
// itself directly.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  // Retries only on EINTR; any other error ends the loop.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool wait_for_exit(pid_t pid, EngineClock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    siginfo_t info{};
    // WNOHANG makes this a poll, and WNOWAIT leaves the child a zombie. Because info was zeroed,
    // si_pid stays 0 when the child is still running.
    int done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (done == 0 && info.si_pid == pid) return true;
    // Any other error, such as ECHILD, counts as ended, so the caller does not wait out the
    // deadline.
    if (done < 0 && errno != EINTR) return true;
    if (EngineClock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    // The pause doubles through 1, 2, 4, 8, 16 and 32 ms, then stays at 50 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

Result<SpawnedEngine> spawn_engine(const std::string& path, const std::vector<std::string>& args,
                                   bool with_input) {
  const Error spawn_failed = make_error("failed to spawn ocr");
  int out_pipe[2];
  // The originals are close-on-exec; dup2 onto the standard descriptors clears that flag only on
  // the copies the engine keeps.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return spawn_failed;
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  int in_pair[2] = {-1, -1};
  // On failure here, the pipe's UniqueFds close both of its ends.
  if (with_input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) {
    return spawn_failed;
  }
  // Without input, both values stay -1 and own nothing.
  UniqueFd in_parent(in_pair[0]), in_child(in_pair[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_input) {
    posix_spawn_file_actions_adddup2(&actions, in_child.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Only the three standard streams reach the engine: a descriptor that some library opened
  // without close-on-exec (a client socket of the upload service, a file of the web views) would
  // otherwise stay open in the engine for as long as it runs.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  // Signals the host ignores would otherwise stay ignored across exec; setting them to default
  // restores normal behaviour in the engine.
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&default_signals, signal_number);
  }
  // The empty mask unblocks every signal in the child, whatever the calling thread blocks.
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  // Its own process group, so a time-out also kills whatever the engine started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment();
  std::vector<char*> envp;
  // envp points into env, which stays alive until posix_spawn returns.
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int spawn_error =
      ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  // Both objects are destroyed on the success and failure paths alike.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawn_error != 0) return spawn_failed;
  SpawnedEngine spawned;
  spawned.pid = pid;
  // in_child and out_write close on return, so the parent holds only its own ends; the output then
  // reaches end-of-file once the engine and its children exit.
  spawned.input = std::move(in_parent);
  spawned.output = std::move(out_read);
  return spawned;
}

}  // namespace vextral
