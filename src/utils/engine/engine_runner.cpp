/*
 * Finds the engine binary, runs it once as a child process under a deadline, and limits how many
 * engines run together. run_local_ocr drops the job if its client is gone, turns options into
 * arguments and waits for an EngineGate pass that it holds for the whole run. It then tries a warm
 * engine and falls back to run_engine_process only when the warm attempt reports kWarmEngineLost.
 * The gate hands out tickets per priority, so callers enter in arrival order and user callers
 * enter before service callers.
 */
#include "engine_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "utils/engine/engine_process.h"
#include "utils/engine/usable_cores.h"
#include "utils/engine/warm_engines.h"
#include "utils/files/paths.h"
#include "utils/text.h"

#ifndef VEXTRAL_ENGINE_FROM_BINDIR
#define VEXTRAL_ENGINE_FROM_BINDIR "../lib/vextral-desktop"
#endif

namespace vextral {
namespace {

using Clock = EngineClock;

// Guards path_override, which any thread may set or read; an empty override means no override.
std::mutex path_mutex;
std::string path_override;

}  // namespace

std::string ocr_engine_path() {
  {
    std::lock_guard<std::mutex> lock(path_mutex);
    if (!path_override.empty()) return path_override;
  }
  // An empty VEXTRAL_OCR_PATH counts as unset, as in ocr_engine_path_overridden, so the two
  // functions agree.
  if (const char* env = std::getenv("VEXTRAL_OCR_PATH"); env && *env) return env;
  return engine_path_from(executable_dir()).string();
}

bool ocr_engine_path_overridden() {
  {
    std::lock_guard<std::mutex> lock(path_mutex);
    if (!path_override.empty()) return true;
  }
  const char* env = std::getenv("VEXTRAL_OCR_PATH");
  return env && *env;
}

std::filesystem::path engine_path_from(const std::filesystem::path& host_dir) {
  // The installed place first: an `ocr` beside an installed host may be another package's.
  auto installed = (host_dir / VEXTRAL_ENGINE_FROM_BINDIR / "ocr").lexically_normal();
  // The error_code overload keeps a failed check from throwing; such a failure falls through to
  // the path beside the host.
  std::error_code error;
  if (std::filesystem::is_regular_file(installed, error)) return installed;
  return host_dir / "ocr";
}

void set_ocr_engine_path(std::string path) {
  std::lock_guard<std::mutex> lock(path_mutex);
  path_override = std::move(path);
}

// Example: "a\r\nb" becomes "a\nb\n". Each piece up to a newline or the end loses one trailing \r
// and gains \n. A final \n ends the loop, so "a\n" stays "a\n" and gains no empty line.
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
  auto spawned = spawn_engine(path, args, input.has_value());
  if (!spawned) return make_error(spawned.error());
  const pid_t pid = spawned->pid;
  UniqueFd out_read = std::move(spawned->output);
  UniqueFd in_parent = std::move(spawned->input);

  const auto deadline = Clock::now() + timeout;
  EngineRun run;
  size_t written = 0;
  // Closing at once gives the engine end of input for an empty input, and the loop never polls for
  // POLLOUT.
  if (input && input->empty()) in_parent.reset();
  // Non-blocking, so a send never stalls reading; a partial send only advances written.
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
    // A zero count means the deadline passed. A poll error other than EINTR before the deadline
    // stops reading and goes on to wait for exit.
    if (ready <= 0) {
      if (ready == 0 || Clock::now() >= deadline) {
        kill_and_reap(pid);
        run.timed_out = true;
        return run;
      }
      break;
    }
    // POLLERR and POLLHUP also trigger a send, so the failure shows up in errno. Input is closed
    // on a real error or once every byte is sent.
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n =
          ::send(in_parent.get(), input->data() + written, input->size() - written, MSG_NOSIGNAL);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input->size()) {
        in_parent.reset();  // end of input for the engine
      }
    }
    // End of file returns 0 and ends the loop; EINTR and EAGAIN leave it to the next poll.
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
  // A caller enters only when admitted_ reaches its ticket, so tickets 0, 1 and 2 enter in that
  // order however the threads wake.
  uint64_t ticket = next_ticket_[p]++;
  changed_.wait(lock, [&] {
    bool user_waiting = next_ticket_[0] != admitted_[0];
    // A service caller also waits while any user ticket is still unadmitted.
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

void EngineGate::set_capacity(size_t capacity) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = std::max<size_t>(1, capacity);
  }
  // Waking every waiter lets them recheck against a raised capacity. A lowered one holds back new
  // entries until running_ falls.
  changed_.notify_all();
}

void EngineGate::leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
  }
  changed_.notify_all();
}

EngineGate& EngineGate::shared() {
  static EngineGate gate(usable_cores());
  return gate;
}

Result<std::string> run_local_ocr(const std::string& lang, const std::string& dataurl,
                                  const EngineJob& job) {
  // Checked before the gate so that a dropped job does not wait in line, and again after it
  // because the client may leave while waiting.
  if (job.still_wanted && !job.still_wanted()) return make_error(kJobDropped);
  nlohmann::json options = job.options;
  if (job.table && (options.is_null() || options.is_object())) options["table"] = true;
  auto option_args = engine_option_arguments(options);
  if (!option_args) return make_error(option_args.error());
  // The pass lives until return, so its place covers both the warm attempt and any fallback
  // process.
  EngineGate::Pass pass = EngineGate::shared().enter(job.priority);
  if (job.still_wanted && !job.still_wanted()) return make_error(kJobDropped);
  // The deadline starts after the gate, so waiting in line does not count against it; the fallback
  // gets only what the warm attempt left.
  const auto deadline = Clock::now() + kEngineTimeout;
  const std::string path = ocr_engine_path();

  Result<EngineRun> run = make_error(kWarmEngineLost);
  if (warm_engines_wanted()) {
    run = WarmEngines::shared().recognize(path, lang, options, dataurl, kEngineTimeout);
  }
  if (!run && run.error() == kWarmEngineLost) {
    // No warm engine, or it died on this picture: one engine of its own reads it and reports
    // whatever happens as it always has.
    std::vector<std::string> args = std::move(*option_args);
    args.insert(args.end(), {"-l", lang, "-d"});
    std::optional<std::string> input;
    if (dataurl.size() > kEngineArgumentLimit) {
      args.emplace_back("-");
      input = dataurl;
    } else {
      args.push_back(dataurl);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    run = run_engine_process(path, args, input, std::max(left, std::chrono::milliseconds(0)));
  }
  if (!run) return make_error(run.error());
  if (run->timed_out) {
    return make_error("ocr did not finish within " + std::to_string(kEngineTimeout.count()) +
                      " seconds and was stopped");
  }
  // On failure the trimmed output becomes the error text.
  if (run->exit_code == 0) return rejoin_lines(run->output);
  return make_error(trim(run->output));
}

}  // namespace vextral
