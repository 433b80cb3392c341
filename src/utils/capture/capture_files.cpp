#include "utils/capture/capture_files.h"

#include <uuid/uuid.h>

#include <regex>
#include <system_error>

#include "utils/files/atomic_file.h"
#include "utils/files/files.h"

namespace vextral {

namespace {
std::filesystem::path tmp_dir(const AppContext& app) {
  return resolve_app_file("tmp", app);
}
}  // namespace

Result<std::filesystem::path> new_capture_file(const AppContext& app) {
  // Screenshots are the user's own: the folder is closed to other users before the capture
  // tool writes into it (with whatever mode the tool picks).
  if (auto made = secure_private_dir(tmp_dir(app)); !made) return make_error(made.error());
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return tmp_dir(app) / (std::string(text) + ".png");
}

int clean_capture_files(const AppContext& app) {
  static const std::regex kName(
      "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.png");
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(tmp_dir(app), ec)) {
    if (!entry.is_regular_file(ec) || !std::regex_match(entry.path().filename().string(), kName)) {
      continue;
    }
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

}  // namespace vextral
