#include "utils/log/log.h"

#include <fcntl.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>

#include "build_config.h"
#include "utils/files/atomic_file.h"

namespace vextral {

std::filesystem::path log_file_path(const std::filesystem::path& log_dir) {
  return log_dir / (std::string(config::kProductName) + ".log");
}

Status init_log(const std::filesystem::path& log_dir) {
  auto path = log_file_path(log_dir);
  if (auto made = secure_private_dir(log_dir); !made)
    return make_error("failed to create log folder: " + made.error());
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLogSizeLimit) std::filesystem::remove(path, ec);
  // Created private before the logger opens it (it would create it readable to all).
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
  try {
    // The limit holds while running too: a file that reaches it is emptied and begun again (no
    // second file is kept).
    auto sink =
        std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path.string(), kLogSizeLimit, 0);
    auto logger = std::make_shared<spdlog::logger>("host", sink);
    logger->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%l] %v", spdlog::pattern_time_type::utc);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
  } catch (const spdlog::spdlog_ex& e) {
    return make_error(std::string("failed to open log file: ") + e.what());
  }
  return ok_status();
}

void log_mark(const char* stage) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  spdlog::info("mark {} {}", stage, now.count());
}

}  // namespace vextral
