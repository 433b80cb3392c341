/*
 * Keeps the geometry of the remembered windows in a map guarded by one mutex; load merges the
 * file's entries into it and save writes a JSON snapshot of it back through an atomic write.
 * Labels other than "main" and "quick" are dropped by both load and set.
 */
#include "utils/facilities/window_state.h"

#include <nlohmann/json.hpp>

#include "utils/files/atomic_file.h"
#include "utils/files/files.h"

namespace vextral {

WindowStateFile::WindowStateFile(std::filesystem::path file) : file_(std::move(file)) {}

bool WindowStateFile::is_remembered(const std::string& label) {
  return label == "main" || label == "quick";
}

void WindowStateFile::load() {
  auto text = read_file(file_);
  if (!text) return;
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object()) return;
  std::lock_guard lock(mutex_);
  for (const auto& [label, value] : doc.items()) {
    if (!is_remembered(label) || !value.is_object()) continue;
    WindowGeometry g;
    // Missing fields take 0 or false; an entry left without a positive width and height is
    // skipped, so {"x": 5} alone is not remembered.
    g.x = value.value("x", 0);
    g.y = value.value("y", 0);
    g.width = value.value("width", 0);
    g.height = value.value("height", 0);
    g.maximized = value.value("maximized", false);
    if (g.width > 0 && g.height > 0) windows_[label] = g;
  }
}

// The map is copied into JSON under the lock and written after releasing it, so disk time does not
// block get and set.
Status WindowStateFile::save() const {
  nlohmann::json doc = nlohmann::json::object();
  {
    std::lock_guard lock(mutex_);
    for (const auto& [label, g] : windows_) {
      doc[label] = {{"x", g.x},
                    {"y", g.y},
                    {"width", g.width},
                    {"height", g.height},
                    {"maximized", g.maximized}};
    }
  }
  return write_file_atomic(file_, doc.dump(2));
}

std::optional<WindowGeometry> WindowStateFile::get(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

void WindowStateFile::set(const std::string& label, const WindowGeometry& geometry) {
  if (!is_remembered(label)) return;
  std::lock_guard lock(mutex_);
  windows_[label] = geometry;
}

}  // namespace vextral
