// Engines kept running between pictures (`ocr --serve`, docs/engine.md): language data and
// networks are loaded once, not for every picture. An engine that dies is replaced by the next
// picture, one stuck past its time is killed, and engines idle for a while are ended so that
// their memory comes back. The callers' EngineGate passes bound how many pictures run at once;
// `most` bounds how many engines exist, busy or idle.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/engine/engine_process.h"
#include "utils/engine/engine_runner.h"

namespace vextral {

// The error of a picture whose engine died or answered nonsense: the caller may run it again
// with a one-shot engine, which reports what happened in its usual way.
inline constexpr const char* kWarmEngineLost = "the warm engine ended without an answer";

class WarmEngines {
 public:
  WarmEngines(size_t most, std::chrono::milliseconds idle_end);
  ~WarmEngines();  // ends every engine
  WarmEngines(const WarmEngines&) = delete;
  WarmEngines& operator=(const WarmEngines&) = delete;

  // The engines of the process: one per core it may run on, ended after a minute without a picture.
  static WarmEngines& shared();

  // One picture on an idle engine of `path` (a new one when none is idle). The caller holds an
  // EngineGate pass. Resolves like run_engine_process (timed_out, exit status, output); fails
  // with kWarmEngineLost or the spawn error.
  Result<EngineRun> recognize(const std::string& path, const std::string& languages,
                              const nlohmann::json& options, const std::string& dataurl,
                              std::chrono::milliseconds timeout);

  // Starts an engine of `path` loading `languages` ahead of a picture, unless one is idle or
  // `most` exist. Returns at once.
  void warm_up(const std::string& path, const std::string& languages);

  // Engines alive, busy or idle.
  size_t count();

 private:
  struct Engine {
    pid_t pid = -1;
    UniqueFd input, output;
    std::string path;
    EngineClock::time_point last_used;
    std::string pending;  // answer bytes read ahead of their header's end
  };

  std::unique_ptr<Engine> start(const std::string& path, const std::string& languages);
  std::unique_ptr<Engine> take_idle(const std::string& path);
  void put_back(std::unique_ptr<Engine> engine);
  void end(std::unique_ptr<Engine> engine);  // closes its input, then kills what is left
  void end_idle_loop();

  const size_t most_;
  const std::chrono::milliseconds idle_end_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Engine>> idle_;
  size_t busy_ = 0;
  bool stopping_ = false;
  std::thread ender_;
};

// Whether run_local_ocr uses warm engines: yes for the application's own engine, no for one
// named by set_ocr_engine_path or VEXTRAL_OCR_PATH (stand-ins that read one picture and quit)
// unless VEXTRAL_OCR_WARM=1, and never with VEXTRAL_OCR_WARM=0.
bool warm_engines_wanted();

// Starts a warm engine for the languages of the last picture (the default list before the
// first), when warm engines are wanted. For the moment a picture is on its way (a capture).
void warm_up_engine();

}  // namespace vextral
