#include "utils/app/saved_shortcuts.h"

#include <spdlog/spdlog.h>

#include "utils/text.h"

namespace vextral {

namespace {

std::string saved_text(const SettingReader& setting, const char* key) {
  nlohmann::json value = setting(key);
  return value.is_string() ? trim(value.get<std::string>()) : std::string();
}

ShortcutReply log_refusal(const char* name) {
  return [name](Result<std::string> registered) {
    if (!registered) spdlog::error("register {} shortcut err: {}", name, registered.error());
  };
}

}  // namespace

void register_saved_shortcuts(GlobalShortcuts& shortcuts, const SettingReader& setting) {
  if (auto text = saved_text(setting, "shortcuts_capture"); !text.empty()) {
    shortcuts.set_capture_shortcut(text, log_refusal("capture"));
  }
  if (auto text = saved_text(setting, "shortcuts_toggle_quick"); !text.empty()) {
    shortcuts.set_toggle_window_visible_shortcut("quick", text, log_refusal("toggle_quick"));
  }
}

}  // namespace vextral
