// The saved global shortcuts, registered by the host at start: they must work before any window
// has been shown, and no page is loaded until then.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "utils/app/global_shortcuts.h"

namespace vextral {

// A setting's stored value (null when absent).
using SettingReader = std::function<nlohmann::json(const std::string& key)>;

// Registers `shortcuts_capture` and `shortcuts_toggle_quick` (for the quick window) as the
// settings page records them; empty or non-text values are skipped. A refusal is logged as
// "register <name> shortcut err: <why>" and leaves the other one registered. Main thread.
void register_saved_shortcuts(GlobalShortcuts& shortcuts, const SettingReader& setting);

}  // namespace vextral
