/*
 * Reads the two saved shortcut settings through the given reader and registers each non-empty
 * text; each registration gets its own reply, which only logs a refusal, so one failure does not
 * stop the other.
 */
#include "utils/app/saved_shortcuts.h"

#include <spdlog/spdlog.h>

#include "utils/facilities/settings_store.h"

namespace vextral {

namespace {

ShortcutReply log_refusal(const char* name) {
  // Captures only the pointer; callers pass string literals, which live for the whole program.
  return [name](Result<std::string> registered) {
    if (!registered) spdlog::error("register {} shortcut err: {}", name, registered.error());
  };
}

}  // namespace

void register_saved_shortcuts(GlobalShortcuts& shortcuts, const SettingReader& setting) {
  if (auto text = setting_text(setting("shortcuts_capture")); !text.empty()) {
    shortcuts.set_capture_shortcut(text, log_refusal("capture"));
  }
  if (auto text = setting_text(setting("shortcuts_toggle_quick")); !text.empty()) {
    shortcuts.set_toggle_window_visible_shortcut("quick", text, log_refusal("toggle_quick"));
  }
}

}  // namespace vextral
