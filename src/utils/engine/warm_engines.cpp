/*
 * Keeps engine processes running in serve mode between pictures and gives each picture to one of
 * them over its pipes. recognize takes an idle engine of the same path or starts one. It sends a
 * JSON header line and then the data URL, and reads back a header line with status and size
 * followed by that many bytes. idle_ and busy_, both under mutex_, count every engine alive, and
 * take_idle, put_back and warm_up keep their sum within most_. A thread started by the constructor
 * ends engines that have been idle longer than idle_end_.
 */
#include "utils/engine/warm_engines.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "utils/engine/default_languages.h"
#include "utils/engine/usable_cores.h"

namespace vextral {
namespace {

using Clock = EngineClock;

// An answer's header line is short; its document is bounded like everything read from a child.
constexpr size_t kMaxAnswerHeader = 4096;
// A larger declared size marks the engine as lost instead of being buffered.
constexpr size_t kMaxAnswerBytes = 256u * 1024 * 1024;
// An engine told to end (its input closed) has this long before it is killed.
constexpr auto kEndGrace = std::chrono::seconds(2);
// How long an idle shared engine lives; shared() lets VEXTRAL_ENGINE_IDLE_SECONDS replace it.
constexpr auto kSharedIdleEnd = std::chrono::seconds(60);
std::mutex languages_mutex;
// The default languages are warmed before the first picture says otherwise.
std::string last_languages = kDefaultLanguages;

// WNOWAIT only looks and leaves the child unreaped, so it can still be reaped later. ECHILD,
// meaning no such child, also counts as exited.
bool exited(pid_t pid) {
  siginfo_t info{};
  int done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  return (done == 0 && info.si_pid == pid) || (done < 0 && errno == ECHILD);
}

// answered means a full answer was read, timed_out means the deadline passed first, and lost means
// the engine broke the protocol or a stream failed.
enum class Exchange { answered, timed_out, lost };

// Sends one request (`header`, then `body`) and reads its answer, both at once so that neither
// side can block the other.
Exchange exchange(int input, int output, const std::string& header, const std::string& body,
                  Clock::time_point deadline, EngineRun& run) {
  // The request is sent as header, then body. Empty parts are skipped, so an empty body needs no
  // write.
  const std::string* parts[2] = {&header, &body};
  size_t part = 0, offset = 0;
  while (part < 2 && parts[part]->empty()) ++part;
  std::string got;
  // Once the header line is parsed, this is the offset in got where the answer's body begins.
  std::optional<size_t> body_start;
  size_t answer_size = 0;
  int status = 0;
  while (true) {
    if (!body_start) {
      size_t newline = got.find('\n');
      if (newline == std::string::npos) {
        // Without a newline in the first 4096 bytes, the header cannot be valid.
        if (got.size() > kMaxAnswerHeader) return Exchange::lost;
      } else {
        auto parsed = nlohmann::json::parse(got.substr(0, newline), nullptr, false);
        // The header must be an object with an integer status and an unsigned size, for example
        // {"status":0,"size":12}.
        if (!parsed.is_object() || !parsed.contains("status") || !parsed.contains("size") ||
            !parsed["status"].is_number_integer() || !parsed["size"].is_number_unsigned()) {
          return Exchange::lost;
        }
        status = parsed["status"].get<int>();
        answer_size = parsed["size"].get<size_t>();
        if (answer_size > kMaxAnswerBytes) return Exchange::lost;
        body_start = newline + 1;
      }
    }
    // With body_start 30 and size 12, the answer is complete at 42 bytes. Exactly 42 is an answer,
    // while 43 bytes, or request bytes still unsent, mean a broken engine.
    if (body_start && got.size() >= *body_start + answer_size) {
      // An engine answers each request once, after reading all of it: more is a broken engine.
      if (got.size() > *body_start + answer_size || part < 2) return Exchange::lost;
      // The engine's status stands in for an exit code, so run_local_ocr treats a warm answer like
      // a one-shot exit.
      run.exit_code = status;
      run.output = got.substr(*body_start);
      return Exchange::answered;
    }

    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = {output, POLLIN, 0};
    // Input is polled only while request bytes remain.
    if (part < 2) fds[count++] = {input, POLLOUT, 0};
    int ready = ::poll(fds, count, milliseconds_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Exchange::lost;
    if (ready == 0) return Exchange::timed_out;
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const std::string& text = *parts[part];
      ssize_t n = ::send(input, text.data() + offset, text.size() - offset, MSG_NOSIGNAL);
      if (n > 0) offset += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return Exchange::lost;
      // After a finished part, the offset restarts at the next non-empty part.
      if (offset == text.size()) {
        offset = 0;
        do ++part;
        while (part < 2 && parts[part]->empty());
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      ssize_t n = ::read(output, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of file or a read error before a full answer means the engine died.
        return Exchange::lost;
      }
    }
  }
}

}  // namespace

// most is raised to at least 1; the ending thread runs from here until the destructor joins it.
WarmEngines::WarmEngines(size_t most, std::chrono::milliseconds idle_end)
    : most_(std::max<size_t>(1, most)), idle_end_(idle_end) {
  ender_ = std::thread([this] { end_idle_loop(); });
}

WarmEngines::~WarmEngines() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting stopping_ under the lock and waking every waiter makes end_idle_loop return. It is
    // joined before idle_ is emptied, so it touches no engine afterwards.
    stopping_ = true;
  }
  changed_.notify_all();
  ender_.join();
  // Idle engines are ended outside the lock, since each end may wait out the grace period.
  std::vector<std::unique_ptr<Engine>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(idle_);
  }
  for (auto& engine : left) end(std::move(engine));
}

WarmEngines& WarmEngines::shared() {
  std::chrono::milliseconds idle_end = kSharedIdleEnd;
  // Seconds, fractions allowed; text that does not parse, or a negative value, keeps 60 seconds.
  // Only the first call's value matters, because it builds the static.
  if (const char* seconds = std::getenv("VEXTRAL_ENGINE_IDLE_SECONDS")) {
    char* rest = nullptr;
    double value = std::strtod(seconds, &rest);
    if (rest != seconds && value >= 0) idle_end = std::chrono::milliseconds(long(value * 1000));
  }
  static WarmEngines engines(usable_cores(), idle_end);
  return engines;
}

size_t WarmEngines::count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_.size() + busy_;
}

std::unique_ptr<WarmEngines::Engine> WarmEngines::start(const std::string& path,
                                                        const std::string& languages) {
  // Started with an input pipe for requests, which start makes non-blocking for the partial sends
  // in exchange.
  auto spawned = spawn_engine(path, {"--serve", "-l", languages}, true);
  if (!spawned) return nullptr;
  auto engine = std::make_unique<Engine>();
  engine->pid = spawned->pid;
  engine->input = std::move(spawned->input);
  engine->output = std::move(spawned->output);
  engine->path = path;
  engine->last_used = Clock::now();
  ::fcntl(engine->input.get(), F_SETFL, O_NONBLOCK);
  return engine;
}

// Engines popped along the way that belong to another path or have exited are ended after the lock
// is released. busy_ grows only for the engine handed out.
std::unique_ptr<WarmEngines::Engine> WarmEngines::take_idle(const std::string& path) {
  std::vector<std::unique_ptr<Engine>> stale;
  std::unique_ptr<Engine> found;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The most recently used first: its models are the likeliest to fit.
    while (!idle_.empty() && !found) {
      std::unique_ptr<Engine> engine = std::move(idle_.back());
      idle_.pop_back();
      if (engine->path == path && !exited(engine->pid)) {
        found = std::move(engine);
      } else {
        stale.push_back(std::move(engine));
      }
    }
    if (found) ++busy_;
  }
  for (auto& engine : stale) end(std::move(engine));
  return found;
}

void WarmEngines::put_back(std::unique_ptr<Engine> engine) {
  std::unique_ptr<Engine> surplus;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The returning engine leaves busy_ before the check, so it is kept only when the others leave
    // room for it. For example, most 4 with 3 idle and 1 other busy sums to 4, and this engine is
    // ended.
    --busy_;
    engine->last_used = Clock::now();
    if (idle_.size() + busy_ >= most_) {
      surplus = std::move(engine);
    } else {
      idle_.push_back(std::move(engine));
    }
  }
  // Wakes end_idle_loop so that its next wake time accounts for this engine.
  changed_.notify_all();
  if (surplus) end(std::move(surplus));
}

void WarmEngines::end(std::unique_ptr<Engine> engine) {
  // End of input is the engine's sign to quit; it is killed when it does not.
  engine->input.reset();
  // Gives the engine kEndGrace to quit on its own after its input closes.
  if (!wait_for_exit(engine->pid, Clock::now() + kEndGrace)) {
    kill_and_reap(engine->pid);
    return;
  }
  kill_and_reap(engine->pid);  // reaps it, and anything it left in its group goes too
}

void WarmEngines::end_idle_loop() {
  // Holds mutex_ except while ending engines. It sleeps until the earliest idle expiry, or a full
  // idle_end_ when none is idle, and any notify makes it rescan.
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    std::vector<std::unique_ptr<Engine>> ending;
    auto wake = now + idle_end_;
    for (auto it = idle_.begin(); it != idle_.end();) {
      if ((*it)->last_used + idle_end_ <= now) {
        ending.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        wake = std::min(wake, (*it)->last_used + idle_end_);
        ++it;
      }
    }
    // Ends the expired engines with the lock released, then rescans at once, since idle_ may have
    // changed in the meantime.
    if (!ending.empty()) {
      lock.unlock();
      for (auto& engine : ending) end(std::move(engine));
      lock.lock();
      continue;
    }
    changed_.wait_until(lock, wake);
  }
}

void WarmEngines::warm_up(const std::string& path, const std::string& languages) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Starting happens outside the lock, so the limit is checked again once the engine exists.
    if (idle_.size() + busy_ >= most_) return;
    for (const auto& engine : idle_) {
      if (engine->path == path) return;
    }
  }
  auto engine = start(path, languages);
  if (!engine) return;
  std::unique_ptr<Engine> surplus;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() + busy_ >= most_) {
      surplus = std::move(engine);  // a picture started one meanwhile
    } else {
      idle_.push_back(std::move(engine));
    }
  }
  changed_.notify_all();
  if (surplus) end(std::move(surplus));
}

Result<EngineRun> WarmEngines::recognize(const std::string& path, const std::string& languages,
                                         const nlohmann::json& options, const std::string& dataurl,
                                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  {
    // Recorded even if this picture fails, so the next warm_up_engine loads these languages.
    std::lock_guard<std::mutex> lock(languages_mutex);
    last_languages = languages;
  }
  std::unique_ptr<Engine> engine = take_idle(path);
  // A new engine counts as busy like a taken one, so both the put_back path and the loss path
  // decrement busy_.
  if (!engine) {
    engine = start(path, languages);
    if (!engine) return make_error("failed to spawn ocr");
    std::lock_guard<std::mutex> lock(mutex_);
    ++busy_;
  }
  // Every request carries its own languages and options: nothing of the last picture's applies.
  nlohmann::json header = {{"languages", languages},
                           {"options", options.is_object() ? options : nlohmann::json::object()},
                           {"size", dataurl.size()}};
  EngineRun run;
  // The header names the body's size, and the data URL follows it with no separator.
  Exchange result = exchange(engine->input.get(), engine->output.get(), header.dump() + "\n",
                             dataurl, deadline, run);
  if (result == Exchange::answered) {
    put_back(std::move(engine));
    return run;
  }
  // A timed-out or lost engine is killed rather than put back, because its pipe may hold part of
  // an answer.
  kill_and_reap(engine->pid);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
  }
  changed_.notify_all();
  // Only a lost engine asks the caller to retry with a process of its own; a timeout is reported
  // as it is.
  if (result == Exchange::lost) return make_error(kWarmEngineLost);
  run.timed_out = true;
  return run;
}

bool warm_engines_wanted() {
  if (const char* warm = std::getenv("VEXTRAL_OCR_WARM"); warm && *warm) {
    // Any non-empty value other than "0" turns warm engines on, even for an overridden path.
    return std::string(warm) != "0";
  }
  return !ocr_engine_path_overridden();
}

void warm_up_engine() {
  if (!warm_engines_wanted()) return;
  std::string languages;
  {
    std::lock_guard<std::mutex> lock(languages_mutex);
    languages = last_languages;
  }
  WarmEngines::shared().warm_up(ocr_engine_path(), languages);
}

}  // namespace vextral
