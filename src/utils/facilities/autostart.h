// Start at login as an XDG autostart entry: <config>/autostart/vextral-desktop.desktop running the
// host with "--hidden".
#pragma once

#include <filesystem>

#include "utils/result.h"

namespace vextral {

class Autostart {
 public:
  // config_dir: $XDG_CONFIG_HOME; executable: the host to start.
  Autostart(std::filesystem::path config_dir, std::filesystem::path executable);

  Status enable() const;
  Status disable() const;  // a missing entry is fine
  bool is_enabled() const;
  const std::filesystem::path& entry_path() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::filesystem::path executable_;
};

// Quotes an argument for the Exec key of a desktop entry.
std::string desktop_exec_quote(const std::string& arg);

}  // namespace vextral
