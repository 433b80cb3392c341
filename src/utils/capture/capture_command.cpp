#include "utils/capture/capture_command.h"

#include <glib.h>

namespace vextral {

Result<std::vector<std::string>> capture_command(
    const std::string& file, const char* override_cmd,
    const std::function<bool(const std::string&)>& installed, const CaptureSession& session) {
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
  // Region selection by the user, the picture written to `file`, no other window. On wlroots
  // compositors the region comes from slurp and grim takes it; slurp ends non-zero when the user
  // cancels, which then counts as a cancelled capture (exit 0, no file). The file is a positional
  // argument of the script, never part of its text.
  std::vector<std::vector<std::string>> tools;
  if (session.wlr_screencopy) {
    tools.push_back({"sh", "-c", R"sh(region="$(slurp)" || exit 0; exec grim -g "$region" "$1")sh",
                     "vextral-capture", file});
  }
  tools.push_back({"gnome-screenshot", "-a", "-f", file});
  tools.push_back({"spectacle", "-b", "-n", "-r", "-o", file});
  if (session.x11) {
    tools.push_back({"maim", "-s", file});
    tools.push_back({"scrot", "-s", file});
    tools.push_back({"import", file});
  }
  for (const auto& tool : tools) {
    bool found = tool[0] == "sh" ? installed("grim") && installed("slurp") : installed(tool[0]);
    if (found) return tool;
  }
  if (session.x11) {
    return make_error(
        "no screenshot tool found: install a desktop portal with a screenshot backend, or one of "
        "gnome-screenshot, spectacle, maim, scrot, import");
  }
  return make_error(
      std::string(
          "no screenshot tool found: install a desktop portal with a screenshot backend, or ") +
      (session.wlr_screencopy ? "grim and slurp" : "gnome-screenshot or spectacle"));
}

bool program_installed(const std::string& program) {
  gchar* path = g_find_program_in_path(program.c_str());
  bool found = path != nullptr;
  g_free(path);
  return found;
}

}  // namespace vextral
