#include "engine_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "utils/files/paths.h"

extern char** environ;

#ifndef VEXTRAL_ENGINE_FROM_BINDIR
#define VEXTRAL_ENGINE_FROM_BINDIR "../lib/vextral-desktop"
#endif

namespace vextral {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex path_mutex;
std::string path_override;

// Closes a descriptor once, on every path out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

// The parent's environment with OMP_THREAD_LIMIT=1: OpenMP threading inside the recogniser makes
// it several times slower and is only read when the engine starts.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, "OMP_THREAD_LIMIT=", 17) != 0) env.emplace_back(*entry);
  }
  env.emplace_back("OMP_THREAD_LIMIT=1");
  return env;
}

int milliseconds_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Kills the child's whole process group (it is its leader) and reaps the child.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits until the deadline for the child to end, without reaping it: while it is a zombie its
// process group id cannot be reused, so the group can still be killed safely. Returns false on
// time-out.
bool wait_for_exit(pid_t pid, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    siginfo_t info{};
    int done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (done == 0 && info.si_pid == pid) return true;
    if (done < 0 && errno != EINTR) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

std::string ocr_engine_path() {
  {
    std::lock_guard<std::mutex> lock(path_mutex);
    if (!path_override.empty()) return path_override;
  }
  if (const char* env = std::getenv("VEXTRAL_OCR_PATH"); env && *env) return env;
  return engine_path_from(executable_dir()).string();
}

std::filesystem::path engine_path_from(const std::filesystem::path& host_dir) {
  // The installed place first: an `ocr` beside an installed host may be another package's.
  auto installed = (host_dir / VEXTRAL_ENGINE_FROM_BINDIR / "ocr").lexically_normal();
  std::error_code error;
  if (std::filesystem::is_regular_file(installed, error)) return installed;
  return host_dir / "ocr";
}

void set_ocr_engine_path(std::string path) {
  std::lock_guard<std::mutex> lock(path_mutex);
  path_override = std::move(path);
}

std::string rejoin_lines(const std::string& output) {
  std::string joined;
  joined.reserve(output.size() + 1);
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    size_t stop = end;
    if (stop > start && output[stop - 1] == '\r') --stop;
    joined.append(output, start, stop - start);
    joined += '\n';
    start = end + 1;
  }
  return joined;
}

Result<EngineRun> run_engine_process(const std::string& path, const std::vector<std::string>& args,
                                     const std::optional<std::string>& input,
                                     std::chrono::milliseconds timeout) {
  const Error spawn_failed = make_error("failed to spawn ocr");
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return spawn_failed;
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  // Standard input is a socket so that writing to an engine that has quit fails with EPIPE
  // (MSG_NOSIGNAL) instead of raising SIGPIPE in the host.
  int in_pair[2] = {-1, -1};
  if (input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) {
    return spawn_failed;
  }
  Fd in_parent(in_pair[0]), in_child(in_pair[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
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
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&default_signals, signal_number);
  }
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
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int spawn_error =
      ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawn_error != 0) return spawn_failed;
  out_write.reset();
  in_child.reset();

  const auto deadline = Clock::now() + timeout;
  EngineRun run;
  size_t written = 0;
  if (input && input->empty()) in_parent.reset();
  if (in_parent.get() >= 0) ::fcntl(in_parent.get(), F_SETFL, O_NONBLOCK);

  // Standard output is read while standard input is written, so neither side can block the other.
  bool reading = true;
  while (reading) {
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = {out_read.get(), POLLIN, 0};
    if (in_parent.get() >= 0) fds[count++] = {in_parent.get(), POLLOUT, 0};
    int ready = ::poll(fds, count, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (ready == 0 || Clock::now() >= deadline) {
        kill_and_reap(pid);
        run.timed_out = true;
        return run;
      }
      break;
    }
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n =
          ::send(in_parent.get(), input->data() + written, input->size() - written, MSG_NOSIGNAL);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input->size()) {
        in_parent.reset();  // end of input for the engine
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      ssize_t n = ::read(out_read.get(), buffer, sizeof buffer);
      if (n > 0) {
        run.output.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        reading = false;
      }
    }
  }
  in_parent.reset();

  if (!wait_for_exit(pid, deadline)) {
    kill_and_reap(pid);
    run.timed_out = true;
    return run;
  }
  // Anything the engine left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

EngineGate::EngineGate(size_t capacity) : capacity_(std::max<size_t>(1, capacity)) {}

EngineGate::Pass EngineGate::enter(EnginePriority priority) {
  const auto p = static_cast<size_t>(priority);
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t ticket = next_ticket_[p]++;
  changed_.wait(lock, [&] {
    bool user_waiting = next_ticket_[0] != admitted_[0];
    return ticket == admitted_[p] && running_ < capacity_ && (p == 0 || !user_waiting);
  });
  ++admitted_[p];
  ++running_;
  lock.unlock();
  changed_.notify_all();  // the next ticket may fit too
  return Pass(this);
}

size_t EngineGate::waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(next_ticket_[0] - admitted_[0] + next_ticket_[1] - admitted_[1]);
}

void EngineGate::leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
  }
  changed_.notify_all();
}

EngineGate& EngineGate::shared() {
  static EngineGate gate(std::max(1u, std::thread::hardware_concurrency()));
  return gate;
}

Result<std::string> run_local_ocr(const std::string& lang, const std::string& dataurl,
                                  const EngineJob& job) {
  if (job.still_wanted && !job.still_wanted()) return make_error(kJobDropped);
  EngineGate::Pass pass = EngineGate::shared().enter(job.priority);
  if (job.still_wanted && !job.still_wanted()) return make_error(kJobDropped);
  std::vector<std::string> args{"-l", lang};
  if (job.table) args.emplace_back("--table");
  args.emplace_back("-d");
  std::optional<std::string> input;
  if (dataurl.size() > kEngineArgumentLimit) {
    args.emplace_back("-");
    input = dataurl;
  } else {
    args.push_back(dataurl);
  }
  auto run = run_engine_process(ocr_engine_path(), args, input, kEngineTimeout);
  if (!run) return make_error(run.error());
  if (run->timed_out) {
    return make_error("ocr did not finish within " + std::to_string(kEngineTimeout.count()) +
                      " seconds and was stopped");
  }
  if (run->exit_code == 0) return rejoin_lines(run->output);
  return make_error(trim(run->output));
}

}  // namespace vextral
