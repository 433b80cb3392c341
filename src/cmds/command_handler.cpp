#include "cmds/command_handler.h"

#include <array>
#include <exception>

#include "build_config.h"
#include "cmds/args.h"
#include "cmds/file_commands.h"
#include "cmds/shell_hooks.h"
#include "utils/device/signature.h"
#include "utils/engine/engine_runner.h"
#include "utils/guarded.h"
#include "utils/log/log.h"
#include "utils/server/local_engine.h"
#include "utils/table/local_table.h"
#include "utils/worker_pool.h"

namespace vextral {
namespace {

using json = nlohmann::json;
using Body = std::function<Result<json>(AppContext&, const json&)>;

// Engine tasks wait for a free engine slot; they run on their own pool so that a batch of
// recognitions never holds up the other commands.
enum class Runs { immediately, as_task, as_engine_task };

struct Command {
  const char* name;
  Runs runs;
  Body body;
};

Result<json> to_json(Status s) {
  if (!s) return make_error(s.error());
  return json(nullptr);
}

template <typename T>
Result<json> to_json(Result<T> r) {
  if (!r) return make_error(r.error());
  return json(std::move(r).value());
}

ShellHooks* shell_of(AppContext& app) {
  return app.shell;
}

Status no_shell() {
  return make_error("no desktop shell in this process");
}

// Decodes one argument or returns its error from the enclosing body.
#define VX_ARG(var, expr)                           \
  auto var##_r = (expr);                            \
  if (!var##_r) return make_error(var##_r.error()); \
  auto var = std::move(var##_r).value()

Result<json> g_read(AppContext& app, const json& args) {
  VX_ARG(key, arg_text(args, "key", "g_read"));
  return get_global(app, [&](StringMap& m) -> json {
    auto it = m.find(key);
    return it == m.end() ? json(nullptr) : json(it->second);
  });
}

Result<json> g_insert(AppContext& app, const json& args) {
  VX_ARG(key, arg_text(args, "key", "g_insert"));
  VX_ARG(value, arg_text(args, "value", "g_insert"));
  get_global(app, [&](StringMap& m) { m[key] = value; });
  return json(nullptr);
}

Result<json> show_login_window(AppContext& app, const json& args) {
  VX_ARG(section, arg_text(args, "section", "show_login_window"));
  VX_ARG(service, arg_text(args, "service", "show_login_window"));
  auto* shell = shell_of(app);
  return to_json(shell ? shell->show_login_window(section, service) : no_shell());
}

Result<json> show_window(AppContext& app, const json& args) {
  VX_ARG(label, arg_text(args, "label", "show_window"));
  auto* shell = shell_of(app);
  return to_json(shell ? shell->show_window(label) : no_shell());
}

Result<json> set_tray_icon(AppContext& app, const json& args) {
  VX_ARG(is_processing, arg_bool(args, "isProcessing", "set_tray_icon"));
  if (!is_processing) {
    get_global(app, [](StringMap& m) { m["processing"] = "false"; });
    return json(nullptr);  // the animation notices within one frame
  }
  bool already = get_global(app, [](StringMap& m) {
    bool was = m["processing"] == "true";
    m["processing"] = "true";
    return was;
  });
  if (already) return json(nullptr);
  auto* shell = shell_of(app);
  return to_json(shell ? shell->start_tray_animation() : ok_status());
}

Result<json> update_tray_locale(AppContext& app, const json& args) {
  VX_ARG(locale, arg_text(args, "locale", "update_tray_locale"));
  auto* shell = shell_of(app);
  return to_json(shell ? shell->update_tray_locale(locale) : no_shell());
}

Result<json> set_capture_shortcut(AppContext& app, const json& args) {
  VX_ARG(shortcut, arg_text(args, "shortcut", "set_capture_shortcut"));
  auto* shell = shell_of(app);
  if (!shell) return make_error(no_shell().error());
  return to_json(shell->set_capture_shortcut(shortcut));
}

Result<json> set_toggle_window_visible_shortcut(AppContext& app, const json& args) {
  VX_ARG(label, arg_text(args, "label", "set_toggle_window_visible_shortcut"));
  VX_ARG(shortcut, arg_text(args, "shortcut", "set_toggle_window_visible_shortcut"));
  auto* shell = shell_of(app);
  if (!shell) return make_error(no_shell().error());
  return to_json(shell->set_toggle_window_visible_shortcut(label, shortcut));
}

Result<json> trigger_global(AppContext& app, const json& args) {
  VX_ARG(event, arg_text(args, "event", "trigger_global"));
  VX_ARG(payload, arg_optional_text(args, "payload", "trigger_global"));
  app.listeners.emit(event, payload);
  if (!payload) return make_error("trigger_global: no payload to return");
  return json(*payload);
}

Result<json> make_signature_cmd(AppContext& app, const json& args) {
  VX_ARG(body, arg_text(args, "json", "make_signature"));
  return to_json(make_signature(body, get_device(app), config::kSignSecret));
}

Result<json> read_file_string_cmd(AppContext&, const json& args) {
  VX_ARG(file, arg_text(args, "file", "read_file_string"));
  return to_json(read_file_string(file));
}

Result<json> read_file_dataurl_cmd(AppContext&, const json& args) {
  VX_ARG(file, arg_text(args, "file", "read_file_dataurl"));
  return to_json(read_file_dataurl(file));
}

Result<json> save_file_b64_cmd(AppContext&, const json& args) {
  VX_ARG(file, arg_text(args, "file", "save_file_b64"));
  VX_ARG(b64, arg_text(args, "b64", "save_file_b64"));
  return to_json(save_file_b64(file, b64));
}

Result<json> local_ocr(AppContext&, const json& args) {
  VX_ARG(lang, arg_text(args, "lang", "local_ocr"));
  VX_ARG(dataurl, arg_text(args, "dataurl", "local_ocr"));
  log_mark("engine-start");
  auto document = run_local_ocr(lang, dataurl);
  log_mark("engine-end");
  return to_json(std::move(document));
}

// The table page and the quick window offline: the picture's table as a workbook.
Result<json> local_table(AppContext&, const json& args) {
  VX_ARG(lang, arg_text(args, "lang", "local_table"));
  VX_ARG(dataurl, arg_text(args, "dataurl", "local_table"));
  auto grid = recognise_table(local_engine(), lang, dataurl);
  if (!grid) return make_error(grid.error());
  return table_result(*grid);
}

#undef VX_ARG

const std::array<Command, 15> kCommands = {{
    {"g_read", Runs::immediately, g_read},
    {"g_insert", Runs::immediately, g_insert},
    {"show_login_window", Runs::immediately, show_login_window},
    {"show_window", Runs::as_task, show_window},
    {"set_tray_icon", Runs::as_task, set_tray_icon},
    {"update_tray_locale", Runs::as_task, update_tray_locale},
    {"set_capture_shortcut", Runs::as_task, set_capture_shortcut},
    {"set_toggle_window_visible_shortcut", Runs::as_task, set_toggle_window_visible_shortcut},
    {"trigger_global", Runs::as_task, trigger_global},
    {"make_signature", Runs::as_task, make_signature_cmd},
    {"read_file_string", Runs::as_task, read_file_string_cmd},
    {"read_file_dataurl", Runs::as_task, read_file_dataurl_cmd},
    {"save_file_b64", Runs::as_task, save_file_b64_cmd},
    {"local_ocr", Runs::as_engine_task, local_ocr},
    {"local_table", Runs::as_engine_task, local_table},
}};

const Command* find_command(const std::string& name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// Runs a body and settles the call exactly once, whatever the body does.
void run_and_reply(const Command& cmd, AppContext& app, const json& args, const Reply& reply) {
  reply(guarded<json>(cmd.name, [&] { return cmd.body(app, args); }));
}

}  // namespace

bool is_command(const std::string& name) {
  return find_command(name) != nullptr;
}

void handle_command(AppContext& app, const std::string& name, const json& args, Reply reply) {
  const Command* cmd = find_command(name);
  if (!cmd) {
    reply(make_error("command " + name + " not found"));
    return;
  }
  WorkerPool* pool =
      cmd->runs == Runs::as_engine_task && app.engine_pool ? app.engine_pool : app.pool;
  if (cmd->runs == Runs::immediately || pool == nullptr) {
    run_and_reply(*cmd, app, args, reply);
    return;
  }
  pool->post(
      [cmd, &app, args, reply = std::move(reply)] { run_and_reply(*cmd, app, args, reply); });
}

}  // namespace vextral
