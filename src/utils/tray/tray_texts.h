// The tray menu's items and their texts in the interface languages.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vextral {

// Menu item identifiers, top to bottom (a separator sits between "settings" and "quit").
inline constexpr std::array<const char*, 6> kTrayItems = {
    "capture", "choose_file", "show_quick_window", "show_main_window", "settings", "quit"};

// The item's text for the locale: "en", "zhtw" and "ja" select their own texts, every other
// value ("zh", "auto", anything unknown) Simplified Chinese. Empty for an unknown item.
std::string tray_text(const std::string& locale, const std::string& item);

// The locale the tray starts with: `locale` of the settings text when it is a string, else "auto"
// (also for a text that is not JSON).
std::string tray_locale(std::string_view settings_text);

}  // namespace vextral
