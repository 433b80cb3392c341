/*
 * Builds the choose-file event's payload by reading the picked file whole and turning its bytes
 * into a data URL next to its path. Unreadable or empty files give no payload, so no event is sent
 * for them.
 */
#include "utils/tray/choose_file.h"

#include <spdlog/spdlog.h>

#include "utils/files/files.h"

namespace vextral {

std::optional<nlohmann::json> choose_file_payload(const std::filesystem::path& file) {
  auto bytes = read_file_raw(file);
  if (!bytes) {
    spdlog::warn("chosen file not read: {}", bytes.error());
    return std::nullopt;
  }
  // An empty file yields nothing too, without a warning.
  if (bytes->empty()) return std::nullopt;
  nlohmann::json payload = nlohmann::json::object();
  payload["file_path"] = file.string();
  payload["data_url"] = vec_to_dataurl(*bytes);
  return payload;
}

}  // namespace vextral
