#include "utils/log/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "build_config.h"

namespace vextral {

std::filesystem::path log_file_path(const std::filesystem::path& log_dir) {
  return log_dir / (std::string(config::kProductName) + ".log");
}

Status init_log(const std::filesystem::path& log_dir) {
  auto path = log_file_path(log_dir);
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  if (ec) return make_error("failed to create log folder: " + ec.message());
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kLogSizeLimit) std::filesystem::remove(path, ec);
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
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

}  // namespace vextral
