// Per-user folders after the XDG base directory variables (so tests can point them anywhere).
#pragma once

#include <filesystem>

namespace vextral {

// $XDG_DATA_HOME/<bundle id> (default ~/.local/share/<bundle id>): settings.json, appid, tmp/.
std::filesystem::path app_data_dir();
// $XDG_STATE_HOME/<bundle id> (default ~/.local/state/<bundle id>): the log file.
std::filesystem::path app_log_dir();
// $XDG_CACHE_HOME (default ~/.cache).
std::filesystem::path user_cache_dir();
// $XDG_CONFIG_HOME (default ~/.config).
std::filesystem::path user_config_dir();
// Folder of the running executable (the engine `ocr` sits there).
std::filesystem::path executable_dir();

}  // namespace vextral
