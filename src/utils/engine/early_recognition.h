// A screenshot recognised before the quick page asks for it. When the screenshot tool ends and
// the page would send the picture to the local engine as it is, the host starts the engine on it
// at once, while the page is still starting, showing the window or classifying; the page's
// `local_ocr` call for the same picture and languages then joins that job instead of running the
// engine a second time. Anything else (other languages, another picture, a cloud or table run)
// finds nothing to claim and runs as before. One job at a time: a new picture replaces the job of
// the last one, a claimed job is gone, an unclaimed one is dropped a short while after its result
// is in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

// How long a finished job waits for its page's call.
inline constexpr std::chrono::seconds kEarlyRecognitionKept{10};

class EarlyRecognition {
 public:
  // Runs the engine on one picture as `local_ocr` does: the document or the engine's error.
  using Runner =
      std::function<Result<std::string>(const std::string& lang, const std::string& dataurl)>;

  explicit EarlyRecognition(Runner run, std::chrono::milliseconds kept = kEarlyRecognitionKept);
  ~EarlyRecognition();  // waits for a job whose engine runs
  EarlyRecognition(const EarlyRecognition&) = delete;
  EarlyRecognition& operator=(const EarlyRecognition&) = delete;

  // Starts the job of this picture on the object's own thread and returns at once; the job of an
  // earlier picture, running or done, can no longer be claimed.
  void start(std::string lang, std::string dataurl);

  // The result of the job for exactly these languages and this picture, once its engine has
  // answered; nothing when there is no such job (the caller runs the engine itself). A claimed
  // job is gone.
  std::optional<Result<std::string>> claim(const std::string& lang, const std::string& dataurl);

  // Whether a job is there to be claimed (running, or done and kept).
  bool pending();

 private:
  struct Job {
    std::string lang, dataurl;
    bool started = false, claimed = false;
    std::optional<Result<std::string>> result;
  };

  void loop();

  const Runner run_;
  const std::chrono::milliseconds kept_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::shared_ptr<Job> current_;  // the one job a call may claim
  bool stopping_ = false;
  std::thread worker_;  // started with the first job
};

// The languages to recognise a screenshot with ahead of the quick page, or nothing when the page
// would not send this picture to the local engine as it is: recognition online, a picture that is
// not PNG (the page makes a JPEG of it first), languages that are not text. `setting` reads the
// settings store.
std::optional<std::string> early_recognition_languages(
    const std::function<nlohmann::json(const std::string& key)>& setting,
    const std::string& data_url);

}  // namespace vextral
