/*
 * Turns a shortcut typed as names joined by "+" into key-grabber accelerator syntax, and that
 * syntax into the portal's trigger syntax. to_accelerator splits the text, sorts each part into a
 * modifier bit or the single key, and maps the key to its X keysym name. It then writes the
 * modifiers in one fixed order before the key. to_portal_trigger only reads the "<...>" markers
 * and the text after the last '>', so it expects input shaped like to_accelerator's output.
 */
#include "utils/app/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "utils/text.h"

namespace vextral {

namespace {

// Bit flags, so a repeated modifier ("Shift + shift + A") ORs into the same bit and does no harm.
enum Modifier : unsigned { kControl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

// Expects a lower-cased name; 0 means the part is not a modifier and must be the key.
unsigned modifier_of(const std::string& name) {
  static const std::array<std::pair<const char*, unsigned>, 12> kModifiers = {{
      {"super", kSuper},
      {"meta", kSuper},
      {"cmd", kSuper},
      {"command", kSuper},
      {"win", kSuper},
      {"control", kControl},
      {"ctrl", kControl},
      {"commandorcontrol", kControl},
      {"cmdorctrl", kControl},
      {"alt", kAlt},
      {"option", kAlt},
      {"shift", kShift},
  }};
  for (const auto& [n, m] : kModifiers) {
    if (name == n) return m;
  }
  return 0;
}

// X keysym name of a key name, or "" when unknown.
std::string keysym_of(const std::string& key) {
  // A single character is a letter, a digit or one of the listed punctuation marks; any other
  // character is unknown.
  if (key.size() == 1) {
    unsigned char c = key[0];
    // Letters become lower case, since the keysym of a letter key is its lower-case name: "A"
    // gives "a".
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    static const std::array<std::pair<char, const char*>, 11> kPunctuation = {{
        {',', "comma"},
        {'.', "period"},
        {'/', "slash"},
        {'\'', "apostrophe"},
        {';', "semicolon"},
        {'[', "bracketleft"},
        {']', "bracketright"},
        {'-', "minus"},
        {'=', "equal"},
        {'`', "grave"},
        {'\\', "backslash"},
    }};
    for (const auto& [ch, sym] : kPunctuation) {
      if (key[0] == ch) return sym;
    }
    return {};
  }
  std::string name = to_lower(key);
  // Only "f" plus one or two digits reaches this test, because a lone "f" was handled above as a
  // letter. "F5" gives "F5" and "f24" gives "F24". "F25", "F0" and "F05" give "" (the last through
  // the leading-zero check).
  if (name[0] == 'f' && name.size() <= 3 &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24 && name[1] != '0') return "F" + std::to_string(n);
    return {};
  }
  static const std::array<std::pair<const char*, const char*>, 20> kNames = {{
      {"arrowleft", "Left"}, {"left", "Left"},         {"arrowright", "Right"},
      {"right", "Right"},    {"arrowup", "Up"},        {"up", "Up"},
      {"arrowdown", "Down"}, {"down", "Down"},         {"backspace", "BackSpace"},
      {"space", "space"},    {"enter", "Return"},      {"return", "Return"},
      {"tab", "Tab"},        {"escape", "Escape"},     {"delete", "Delete"},
      {"insert", "Insert"},  {"home", "Home"},         {"end", "End"},
      {"plus", "plus"},      {"printscreen", "Print"},
  }};
  for (const auto& [n, sym] : kNames) {
    if (name == n) return sym;
  }
  if (name == "pageup") return "Page_Up";
  if (name == "pagedown") return "Page_Down";
  return {};
}

}  // namespace

Result<std::string> to_accelerator(const std::string& shortcut) {
  auto invalid = [&](const std::string& why) {
    return make_error("invalid shortcut \"" + shortcut + "\": " + why);
  };
  // "A+" splits into "A" and "", and "+A" into "" and "A"; the empty part is refused below as an
  // empty key name.
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto plus = shortcut.find('+', start);
    parts.push_back(trim(shortcut.substr(start, plus - start)));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  unsigned modifiers = 0;
  std::string key;
  bool function_key = false;
  for (const auto& part : parts) {
    if (part.empty()) return invalid("empty key name");
    // Modifier names are tested first, so a part such as "Alt" never reaches keysym_of.
    if (unsigned m = modifier_of(to_lower(part))) {
      modifiers |= m;
      continue;
    }
    if (!key.empty()) return invalid("only one key besides the modifiers is allowed");
    key = keysym_of(part);
    if (key.empty()) return invalid("unknown key \"" + part + "\"");
    // Only the F1-F24 branch of keysym_of produces "F" followed by a digit, so this marks exactly
    // those keys.
    function_key =
        key.size() > 1 && key[0] == 'F' && std::isdigit(static_cast<unsigned char>(key[1]));
  }
  if (key.empty()) return invalid("a key is missing");
  if (modifiers == 0 && !function_key) return invalid("a key other than F1-F24 needs a modifier");
  std::string accel;
  // The fixed order makes "Shift+Super+a" and "super + shift + A" both give "<Shift><Super>a".
  if (modifiers & kControl) accel += "<Control>";
  if (modifiers & kAlt) accel += "<Alt>";
  if (modifiers & kShift) accel += "<Shift>";
  if (modifiers & kSuper) accel += "<Super>";
  return accel + key;
}

// Example: "<Control><Alt>1" gives "CTRL+ALT+1". Without any '>', rfind returns npos, npos + 1
// wraps to 0, and the whole text is kept: "F5" stays "F5".
std::string to_portal_trigger(const std::string& accelerator) {
  static const std::array<std::pair<const char*, const char*>, 4> kModifiers = {{
      {"<Super>", "LOGO"},
      {"<Control>", "CTRL"},
      {"<Alt>", "ALT"},
      {"<Shift>", "SHIFT"},
  }};
  std::string trigger;
  for (const auto& [accel_name, trigger_name] : kModifiers) {
    if (accelerator.find(accel_name) != std::string::npos)
      trigger += std::string(trigger_name) + "+";
  }
  return trigger + accelerator.substr(accelerator.rfind('>') + 1);
}

}  // namespace vextral
