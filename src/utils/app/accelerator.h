// Shortcut texts as the settings page records them ("Super + Shift + A", "Control + Alt + 1",
// "F5") turned into the accelerator syntax of the key grabbers ("<Shift><Super>a").
#pragma once

#include <string>

#include "utils/result.h"

namespace vextral {

// Modifier names: Super, Meta, Cmd, Command, Win (the logo key); Control, Ctrl, CommandOrControl,
// CmdOrCtrl; Alt, Option; Shift. Keys: A-Z, 0-9, F1-F24, the punctuation , . / ' ; [ ] - = ` \,
// arrows (ArrowLeft or Left, ...), Backspace, Space, Enter, Tab, Escape, Delete, Insert, Home, End,
// PageUp, PageDown, Plus, PrintScreen. Names are case-insensitive, "+" joins them with optional
// spaces. Exactly one key; a key other than F1-F24 needs a modifier. Equal shortcuts give equal
// accelerators (modifiers in a fixed order), so the result also serves as the shortcut's identity.
// Error: a text naming the shortcut and what is wrong with it.
Result<std::string> to_accelerator(const std::string& shortcut);

// An accelerator of to_accelerator() in the trigger syntax of the XDG shortcuts specification that
// the GlobalShortcuts portal takes: "<Shift><Super>a" -> "LOGO+SHIFT+a", "<Control><Alt>1" ->
// "CTRL+ALT+1". The key keeps its keysym name, which both syntaxes share.
std::string to_portal_trigger(const std::string& accelerator);

}  // namespace vextral
