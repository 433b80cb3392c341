// The settings store "settings.json": an ordered JSON object over the defaults, read from and
// saved to the data folder. Every change is reported to the change callback as
// {path: "settings.json", key, value}. Operations are applied one at a time (one lock); the
// callback runs after the lock is released.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

inline constexpr const char* kSettingsFileName = "settings.json";

// The defaults of the store, in their order.
nlohmann::ordered_json settings_defaults();

// A setting's value as trimmed text; empty when it is absent or not text.
std::string setting_text(const nlohmann::json& value);

class SettingsStore {
 public:
  using ChangeHandler = std::function<void(const nlohmann::json& change)>;

  SettingsStore(std::filesystem::path file, nlohmann::ordered_json defaults);

  void on_change(ChangeHandler handler) { on_change_ = std::move(handler); }

  // Reads the file over the current values. A missing file keeps them.
  Status load();
  // Writes the values as they are now. Of saves that overlap, the last snapshot taken is the one
  // left on disk: an older one that reaches the disk later is not written over it.
  Status save() const;

  nlohmann::json get(const std::string& key) const;  // null when absent
  void set(const std::string& key, const nlohmann::json& value);
  bool has(const std::string& key) const;
  bool remove(const std::string& key);
  void clear();
  void reset();
  std::vector<std::string> keys() const;
  nlohmann::json values() const;
  nlohmann::json entries() const;
  std::size_t length() const;

 private:
  void notify(const std::vector<std::pair<std::string, nlohmann::json>>& changes) const;

  std::filesystem::path file_;
  nlohmann::ordered_json defaults_;
  mutable std::mutex mutex_;
  nlohmann::ordered_json values_;
  // Snapshots are numbered under mutex_; writes are one at a time under write_mutex_, which
  // remembers the newest number on disk.
  mutable std::uint64_t last_snapshot_ = 0;
  mutable std::mutex write_mutex_;
  mutable std::uint64_t written_snapshot_ = 0;
  ChangeHandler on_change_;
};

}  // namespace vextral
