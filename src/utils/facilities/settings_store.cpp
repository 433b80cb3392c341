/*
 * Keeps the application's settings as an ordered JSON object guarded by a mutex, starting from
 * defaults and overlaid by the file on load. Each change through set, remove, clear or reset
 * reports one {path, key, value} event per key through on_change_, sent after the lock is
 * released. save dumps a snapshot under that lock and writes it atomically, while a second mutex
 * orders concurrent saves so an older snapshot never replaces a newer one on disk.
 */
#include "utils/facilities/settings_store.h"

#include "utils/engine/default_languages.h"
#include "utils/files/atomic_file.h"
#include "utils/files/files.h"
#include "utils/text.h"

namespace vextral {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json settings_defaults() {
  ordered_json d = ordered_json::object();
  d["user"] = nullptr;
  d["token"] = "";
  d["locale"] = "auto";
  d["ocr_text_lang"] = kDefaultLanguages;
  d["should_pop_window"] = true;
  d["should_compose_text"] = true;
  d["should_window_pin"] = false;
  d["should_img_display"] = true;
  d["should_tray_loading"] = true;
  d["should_show_btn_tips"] = true;
  d["export_file_name_format"] = "{y}{m}{d}_{f}";
  d["shortcuts_capture"] = "";
  d["shortcuts_toggle_quick"] = "";
  d["capture_mode"] = "general";
  d["should_copy_result"] = true;
  d["should_parse_img_class"] = false;
  d["should_offline"] = false;
  d["serve_local_addr"] = "0.0.0.0";
  d["serve_local_port"] = 8888;
  return d;
}

SettingsStore::SettingsStore(std::filesystem::path file, ordered_json defaults)
    : file_(std::move(file)), defaults_(std::move(defaults)), values_(defaults_) {}

// A missing or whitespace-only file leaves the defaults; stored keys replace their defaults one by
// one, so keys absent from the file keep default values and unknown keys are kept. Parsing does
// not throw: invalid text, or JSON that is not an object, gives the error. Loading does not
// notify.
Status SettingsStore::load() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return ok_status();
  auto text = read_file(file_);
  if (!text) return make_error(text.error());
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return ok_status();
  auto doc = ordered_json::parse(*text, nullptr, false);
  if (!doc.is_object()) return make_error("failed to parse settings.json");
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : doc.items()) values_[key] = value;
  return ok_status();
}

Status SettingsStore::save() const {
  std::string text;
  std::uint64_t snapshot;
  {
    std::lock_guard lock(mutex_);
    text = values_.dump(2, ' ', false, json::error_handler_t::replace);
    snapshot = ++last_snapshot_;
  }
  // The values are not locked while the file is written; saves queue here instead, and one
  // whose snapshot is older than the file's is already covered by it.
  std::lock_guard write(write_mutex_);
  // Snapshots are numbered in dump order: if saves 1 and 2 race and 2 writes first, save 1 finds
  // written_snapshot_ at 2 and returns ok without writing. A failed write leaves the number
  // unchanged.
  if (snapshot < written_snapshot_) return ok_status();
  auto written = write_file_atomic(file_, text);
  if (written) written_snapshot_ = snapshot;
  return written;
}

json SettingsStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  // A missing key and a stored null both give null; has tells them apart.
  return it == values_.end() ? json(nullptr) : json(*it);
}

void SettingsStore::set(const std::string& key, const json& value) {
  {
    std::lock_guard lock(mutex_);
    values_[key] = value;
  }
  // Notifies even when the value is unchanged.
  notify({{key, value}});
}

bool SettingsStore::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

bool SettingsStore::remove(const std::string& key) {
  bool removed;
  {
    std::lock_guard lock(mutex_);
    removed = values_.erase(key) > 0;
  }
  if (removed) notify({{key, nullptr}});
  return removed;
}

// Empties the store instead of returning to the defaults; every removed key is reported with null.
void SettingsStore::clear() {
  std::vector<std::pair<std::string, json>> changes;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, value] : values_.items()) changes.emplace_back(key, nullptr);
    values_ = ordered_json::object();
  }
  notify(changes);
}

// Reports only differences: with values {locale: "en", extra: 1} the changes are locale to "auto"
// and extra to null, plus each default key the values lacked.
void SettingsStore::reset() {
  std::vector<std::pair<std::string, json>> changes;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, value] : values_.items()) {
      auto d = defaults_.find(key);
      if (d == defaults_.end()) {
        changes.emplace_back(key, nullptr);
      } else if (*d != value) {
        changes.emplace_back(key, json(*d));
      }
    }
    for (auto& [key, value] : defaults_.items()) {
      if (!values_.contains(key)) changes.emplace_back(key, json(value));
    }
    values_ = defaults_;
  }
  notify(changes);
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& [key, value] : values_.items()) out.push_back(key);
  return out;
}

json SettingsStore::values() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  // Values come out in the object's insertion order, matching keys().
  for (auto& [key, value] : values_.items()) out.push_back(json(value));
  return out;
}

json SettingsStore::entries() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  for (auto& [key, value] : values_.items()) out.push_back(json::array({key, json(value)}));
  return out;
}

std::size_t SettingsStore::length() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

// Does nothing without a handler; each change is one call, its path always kSettingsFileName.
void SettingsStore::notify(const std::vector<std::pair<std::string, json>>& changes) const {
  if (!on_change_) return;
  for (const auto& [key, value] : changes) {
    on_change_(json{{"path", kSettingsFileName}, {"key", key}, {"value", value}});
  }
}

// Non-strings give an empty text; strings are trimmed.
std::string setting_text(const nlohmann::json& value) {
  return value.is_string() ? trim(value.get<std::string>()) : std::string();
}

}  // namespace vextral
