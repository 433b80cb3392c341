/*
 * Manages a desktop autostart entry in the config folder's autostart directory. enable writes it
 * atomically with an Exec line that starts the executable hidden, disable deletes it, and
 * is_enabled reads it back.
 */
#include "utils/facilities/autostart.h"

#include <cerrno>

#include "utils/files/atomic_file.h"
#include "utils/files/files.h"

namespace vextral {

Autostart::Autostart(std::filesystem::path config_dir, std::filesystem::path executable)
    : entry_(config_dir / "autostart" / "vextral-desktop.desktop"),
      executable_(std::move(executable)) {}

// Backslash escapes come first and then every % is doubled, so a%b"c becomes "a%%b\"c".
std::string desktop_exec_quote(const std::string& arg) {
  // freedesktop.org desktop-entry rules: quote with "" and escape ", `, $ and \ inside.
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  // A literal % must be doubled in Exec.
  std::string escaped;
  for (char c : out) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

Status Autostart::enable() const {
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Vextral Desktop\n"
      "Comment=Text recognition from screenshots and images\n"
      "Exec=" +
      desktop_exec_quote(executable_.string()) +
      " --hidden\n"
      "Icon=vextral-desktop\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return write_file_atomic(entry_, entry);
}

Status Autostart::disable() const {
  std::error_code ec;
  // std::filesystem::remove reports no error for a missing file, so disabling an entry that is
  // already off succeeds.
  std::filesystem::remove(entry_, ec);
  if (ec) return make_error(os_error_text(ec.value()));
  return ok_status();
}

bool Autostart::is_enabled() const {
  auto text = read_file(entry_);
  // A missing or unreadable entry counts as off.
  if (!text) return false;
  // An entry switched off by the desktop's own settings counts as off.
  return text->find("\nHidden=true") == std::string::npos &&
         text->find("\nX-GNOME-Autostart-enabled=false") == std::string::npos;
}

}  // namespace vextral
