// Running the local recognition engine `ocr` for the `local_ocr` command and the upload service.
//
// The engine sits beside the host executable in the build tree, and in the package's own folder
// when installed. VEXTRAL_OCR_PATH in the environment names another engine (the end-to-end tests
// use it for a stand-in); set_ocr_engine_path() does the same for the unit tests without
// touching the environment.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/engine/engine_options.h"
#include "utils/result.h"

namespace vextral {

// Data URLs larger than this go to the engine as "-d -" on standard input: Linux limits one
// program argument to 128 KiB.
inline constexpr size_t kEngineArgumentLimit = 64 * 1024;
// A hung engine is killed after this long, so a page never waits for ever.
inline constexpr std::chrono::seconds kEngineTimeout{120};

// Who waits for an engine: the user's own recognitions go ahead of other programs' requests.
enum class EnginePriority { user = 0, service = 1 };

struct EngineJob {
  EnginePriority priority = EnginePriority::user;
  // Asked when the job's turn has come; false drops it without starting the engine (a client of
  // the upload service that has gone).
  std::function<bool()> still_wanted;
  // Ask the engine for the picture's table grid as well ("--table").
  bool table = false;
  // Engine options of this picture, {"name": true | "text" | number}: each reaches the engine as
  // "--name" or "--name VALUE" (false and null leave it out).
  nlohmann::json options = nullptr;
};

inline constexpr const char* kJobDropped = "the request was dropped: its client has gone";

// Runs the engine on one image: [options] "-l" lang "-d" dataurl, on a warm engine when warm
// engines are wanted (warm_engines.h) and as a process of its own otherwise or when the warm engine
// died. Resolves with the engine's standard output, every line followed by "\n", when it exits with
// 0; otherwise rejects with the output trimmed, with "failed to spawn ocr" when it cannot be
// started, or with a time-out text. At most one engine per core the process may run on runs at
// once; further calls wait in arrival order within their priority, the user's before the service's.
Result<std::string> run_local_ocr(const std::string& lang, const std::string& dataurl,
                                  const EngineJob& job = {});

// The engine's path: the override, else $VEXTRAL_OCR_PATH, else engine_path_from() of the
// executable's folder.
std::string ocr_engine_path();
// The engine of a host in `host_dir`: the installed tree's (bin/../lib/vextral-desktop/ocr) when
// it exists, else "ocr" beside the host (the build tree).
std::filesystem::path engine_path_from(const std::filesystem::path& host_dir);
// Whether the engine is not the application's own: set_ocr_engine_path or $VEXTRAL_OCR_PATH.
bool ocr_engine_path_overridden();
// Overrides the engine's path for this process; an empty path restores the lookup.
void set_ocr_engine_path(std::string path);

// How one engine run ended.
struct EngineRun {
  bool timed_out = false;
  std::optional<int> exit_code;  // empty when killed by a signal
  std::string output;            // standard output as read, unchanged
};

// Starts `path` with `args` (no shell), with OMP_THREAD_LIMIT=1 added to the environment, feeds
// `input` on standard input when given (else standard input is empty), reads standard output to
// the end while discarding standard error, and reaps the child. The child and anything it started
// are killed when `timeout` passes. Fails only when the program cannot be started.
Result<EngineRun> run_engine_process(const std::string& path, const std::vector<std::string>& args,
                                     const std::optional<std::string>& input,
                                     std::chrono::milliseconds timeout);

// The engine's output as the host hands it on: split into lines (a "\r" before "\n" dropped) and
// every line followed by "\n". Empty output stays empty.
std::string rejoin_lines(const std::string& output);

// A counting gate that admits callers in arrival order within two priorities: a waiting user
// caller always enters before a waiting service caller. One process-wide gate bounds the engines
// that the command and the upload service start together.
class EngineGate {
 public:
  explicit EngineGate(size_t capacity);

  class Pass {
   public:
    explicit Pass(EngineGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;
    ~Pass() {
      if (gate_) gate_->leave();
    }

   private:
    EngineGate* gate_;
  };

  // Blocks until every earlier caller of the same priority, and every waiting caller of a higher
  // one, has entered and a place is free.
  Pass enter(EnginePriority priority = EnginePriority::user);
  // Callers waiting to enter.
  size_t waiting();
  // Changes the number of places (at least one); callers already inside stay. Tests size the
  // shared gate with it, so that it bounds the engines on any machine.
  void set_capacity(size_t capacity);

  // The gate of the process, sized to the cores it may run on (usable_cores.h).
  static EngineGate& shared();

 private:
  void leave();

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t capacity_;
  size_t running_ = 0;
  // Per priority: tickets handed out and tickets admitted.
  uint64_t next_ticket_[2] = {0, 0};
  uint64_t admitted_[2] = {0, 0};
};

}  // namespace vextral
