// Remembered geometry of the "main" and "quick" windows (size, position, maximised), kept in
// window-state.json in the data folder. Visibility is never remembered.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "utils/result.h"

namespace vextral {

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool operator==(const WindowGeometry&) const = default;
};

class WindowStateFile {
 public:
  explicit WindowStateFile(std::filesystem::path file);

  // Windows whose geometry is remembered.
  static bool is_remembered(const std::string& label);

  // Reads the file; a missing or broken file leaves nothing remembered.
  void load();
  Status save() const;
  std::optional<WindowGeometry> get(const std::string& label) const;
  void set(const std::string& label, const WindowGeometry& geometry);

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, WindowGeometry> windows_;
};

}  // namespace vextral
