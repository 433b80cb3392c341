#include "utils/capture/capture_command.h"

#include <glib.h>

namespace vextral {

Result<std::vector<std::string>> capture_command(
    const std::string& file, const char* override_cmd,
    const std::function<bool(const std::string&)>& installed) {
  if (override_cmd && *override_cmd) {
    gchar** argv = nullptr;
    GError* error = nullptr;
    if (!g_shell_parse_argv(override_cmd, nullptr, &argv, &error)) {
      std::string text = std::string("VEXTRAL_SCREENSHOT_CMD cannot be read: ") + error->message;
      g_error_free(error);
      return make_error(text);
    }
    std::vector<std::string> args(argv, argv + g_strv_length(argv));
    g_strfreev(argv);
    args.push_back(file);
    return args;
  }
  // Region selection by the user, the picture written to `file`, no other window.
  const std::vector<std::vector<std::string>> tools = {
      {"gnome-screenshot", "-a", "-f", file},
      {"spectacle", "-b", "-n", "-r", "-o", file},
      {"maim", "-s", file},
      {"scrot", "-s", file},
      {"import", file},
  };
  for (const auto& tool : tools) {
    if (installed(tool[0])) return tool;
  }
  return make_error(
      "no screenshot tool found: install a desktop portal with a screenshot backend, or one of "
      "gnome-screenshot, spectacle, maim, scrot, import");
}

bool program_installed(const std::string& program) {
  gchar* path = g_find_program_in_path(program.c_str());
  bool found = path != nullptr;
  g_free(path);
  return found;
}

}  // namespace vextral
