#include "utils/engine/early_recognition.h"

#include <spdlog/spdlog.h>

#include "utils/engine/default_languages.h"

namespace vextral {

EarlyRecognition::EarlyRecognition(Runner run, std::chrono::milliseconds kept)
    : run_(std::move(run)), kept_(kept) {}

EarlyRecognition::~EarlyRecognition() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void EarlyRecognition::start(std::string lang, std::string dataurl) {
  auto job = std::make_shared<Job>();
  job->lang = std::move(lang);
  job->dataurl = std::move(dataurl);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    current_ = std::move(job);
    if (!worker_.joinable()) worker_ = std::thread([this] { loop(); });
  }
  changed_.notify_all();
}

void EarlyRecognition::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || (current_ && !current_->started); });
    if (stopping_) return;
    std::shared_ptr<Job> job = current_;
    job->started = true;
    lock.unlock();
    Result<std::string> result = run_(job->lang, job->dataurl);
    lock.lock();
    job->result = std::move(result);
    changed_.notify_all();
    // Kept for its page's call a short while, then dropped with its picture.
    changed_.wait_for(lock, kept_, [&] { return stopping_ || current_ != job || job->claimed; });
    if (current_ == job && !job->claimed) {
      spdlog::info("early recognition dropped: not claimed");
      current_.reset();
    }
  }
}

std::optional<Result<std::string>> EarlyRecognition::claim(const std::string& lang,
                                                           const std::string& dataurl) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::shared_ptr<Job> job = current_;
  if (!job || job->claimed || job->lang != lang || job->dataurl != dataurl) return std::nullopt;
  job->claimed = true;
  changed_.notify_all();
  // The job's engine goes on even when a newer picture replaces it meanwhile: the call waits
  // for its own picture. A job that never started (the object is going away) is run by the
  // caller.
  changed_.wait(lock, [&] { return job->result.has_value() || (stopping_ && !job->started); });
  if (current_ == job) current_.reset();
  changed_.notify_all();
  if (!job->result) return std::nullopt;
  return std::move(*job->result);
}

bool EarlyRecognition::pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ && !current_->claimed;
}

std::optional<std::string> early_recognition_languages(
    const std::function<nlohmann::json(const std::string& key)>& setting,
    const std::string& data_url) {
  if (setting("should_offline") != true) return std::nullopt;
  // The page sends a PNG to the engine as it is, and makes a JPEG of anything else first.
  static const std::string kPng = "data:image/png;";
  if (data_url.compare(0, kPng.size(), kPng) != 0) return std::nullopt;
  nlohmann::json lang = setting("ocr_text_lang");
  // The page falls back to the default languages while the store has none.
  if (lang.is_null()) return std::string(kDefaultLanguages);
  if (!lang.is_string()) return std::nullopt;
  return lang.get<std::string>();
}

}  // namespace vextral
