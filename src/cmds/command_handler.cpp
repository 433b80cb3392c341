/*
 * Answers the page's named commands through one fixed table, kCommands, whose entries give each
 * command's name, where it runs, the arguments it takes and its handler. handle_command looks a
 * name up and passes the entry, the context and both pools to run_call, and command_table builds
 * the router's table from the same entries, so both paths agree. Handlers read their arguments
 * through CallArgs and turn shell, file and engine results into JSON. Commands for the desktop
 * shell answer with an error when the process has none, and a string map shared through get_global
 * holds flags such as "processing".
 */
#include "cmds/command_handler.h"

#include <array>

#include "build_config.h"
#include "cmds/file_commands.h"
#include "utils/bridge/call_table.h"
#include "utils/bridge/shell_hooks.h"
#include "utils/device/signature.h"
#include "utils/engine/early_recognition.h"
#include "utils/engine/engine_runner.h"
#include "utils/log/log.h"
#include "utils/server/local_engine.h"
#include "utils/table/local_table.h"

namespace vextral {
namespace {

using json = nlohmann::json;

Status no_shell() {
  return make_error("no desktop shell in this process");
}

// An absent key reads as JSON null, not as an error.
Result<json> g_read(AppContext& app, const CallArgs& a) {
  return get_global(app, [&](StringMap& m) -> json {
    auto it = m.find(a.text("key"));
    return it == m.end() ? json(nullptr) : json(it->second);
  });
}

// Overwrites any value already under the key and always answers null.
Result<json> g_insert(AppContext& app, const CallArgs& a) {
  get_global(app, [&](StringMap& m) { m[a.text("key")] = a.text("value"); });
  return json(nullptr);
}

Result<json> show_login_window(AppContext& app, const CallArgs& a) {
  return to_json(app.shell ? app.shell->show_login_window(a.text("section"), a.text("service"))
                           : no_shell());
}

Result<json> show_window(AppContext& app, const CallArgs& a) {
  return to_json(app.shell ? app.shell->show_window(a.text("label")) : no_shell());
}

// A false flag only clears "processing". A true flag sets it and learns its old value in one
// get_global callback, so only the call that finds it not yet "true" starts the animation. Without
// a shell this command succeeds quietly instead of failing.
Result<json> set_tray_icon(AppContext& app, const CallArgs& a) {
  if (!a.flag("isProcessing")) {
    get_global(app, [](StringMap& m) { m["processing"] = "false"; });
    return json(nullptr);  // the animation notices within one frame
  }
  bool already = get_global(app, [](StringMap& m) {
    bool was = m["processing"] == "true";
    m["processing"] = "true";
    return was;
  });
  if (already) return json(nullptr);
  return to_json(app.shell ? app.shell->start_tray_animation() : ok_status());
}

Result<json> update_tray_locale(AppContext& app, const CallArgs& a) {
  return to_json(app.shell ? app.shell->update_tray_locale(a.text("locale")) : no_shell());
}

Result<json> set_capture_shortcut(AppContext& app, const CallArgs& a) {
  if (!app.shell) return to_json(no_shell());
  return to_json(app.shell->set_capture_shortcut(a.text("shortcut")));
}

Result<json> set_toggle_window_visible_shortcut(AppContext& app, const CallArgs& a) {
  if (!app.shell) return to_json(no_shell());
  return to_json(
      app.shell->set_toggle_window_visible_shortcut(a.text("label"), a.text("shortcut")));
}

// The event reaches the listeners even when no payload came, and the call still answers with an
// error in that case; with a payload, the payload comes back.
Result<json> trigger_global(AppContext& app, const CallArgs& a) {
  auto payload = a.optional_text("payload");
  app.listeners.emit(a.text("event"), payload);
  if (!payload) return make_error("trigger_global: no payload to return");
  return json(*payload);
}

Result<json> make_signature_cmd(AppContext& app, const CallArgs& a) {
  return to_json(make_signature(a.text("json"), get_device(app), config::kSignSecret));
}

Result<json> read_file_string_cmd(AppContext&, const CallArgs& a) {
  return to_json(read_file_string(a.text("file")));
}

Result<json> read_file_dataurl_cmd(AppContext&, const CallArgs& a) {
  return to_json(read_file_dataurl(a.text("file")));
}

Result<json> save_file_b64_cmd(AppContext&, const CallArgs& a) {
  return to_json(save_file_b64(a.text("file"), a.text("b64")));
}

Result<json> local_ocr(AppContext& app, const CallArgs& a) {
  log_mark("engine-start");
  // A screenshot the host began to recognise when the tool ended: the same answer, sooner.
  std::optional<Result<std::string>> early;
  // claim is asked with the same lang and dataurl the engine would get; an empty optional means
  // nothing was claimed.
  if (app.early_recognition)
    early = app.early_recognition->claim(a.text("lang"), a.text("dataurl"));
  // With no early answer, the picture goes to the local engine as usual, and both paths yield the
  // same Result type.
  auto document = early ? std::move(*early) : run_local_ocr(a.text("lang"), a.text("dataurl"));
  log_mark("engine-end");
  return to_json(std::move(document));
}

// The table page and the quick window offline: the picture's table as a workbook.
Result<json> local_table(AppContext&, const CallArgs& a) {
  // A failed recognition passes its error text on unchanged.
  auto grid = recognise_table(local_engine(), a.text("lang"), a.text("dataurl"));
  if (!grid) return make_error(grid.error());
  return table_result(*grid);
}

// Engine calls wait for a free engine slot; they run on their own pool so that a batch of
// recognitions never holds up the other commands.
using Command = CallEntry<AppContext>;
// The array's size must match the number of entries. Runs::now handlers run on the caller's
// thread, on_pool ones on app.pool, and on_engine_pool ones on app.engine_pool, so long
// recognitions wait only for each other.
const std::array<Command, 15> kCommands = {{
    {"g_read", Runs::now, {text_arg("key")}, g_read},
    {"g_insert", Runs::now, {text_arg("key"), text_arg("value")}, g_insert},
    {"show_login_window", Runs::now, {text_arg("section"), text_arg("service")}, show_login_window},
    {"show_window", Runs::on_pool, {text_arg("label")}, show_window},
    {"set_tray_icon", Runs::on_pool, {flag_arg("isProcessing")}, set_tray_icon},
    {"update_tray_locale", Runs::on_pool, {text_arg("locale")}, update_tray_locale},
    {"set_capture_shortcut", Runs::on_pool, {text_arg("shortcut")}, set_capture_shortcut},
    {"set_toggle_window_visible_shortcut",
     Runs::on_pool,
     {text_arg("label"), text_arg("shortcut")},
     set_toggle_window_visible_shortcut},
    {"trigger_global",
     Runs::on_pool,
     {text_arg("event"), optional_text_arg("payload")},
     trigger_global},
    {"make_signature", Runs::on_pool, {text_arg("json")}, make_signature_cmd},
    {"read_file_string", Runs::on_pool, {text_arg("file")}, read_file_string_cmd},
    {"read_file_dataurl", Runs::on_pool, {text_arg("file")}, read_file_dataurl_cmd},
    {"save_file_b64", Runs::on_pool, {text_arg("file"), text_arg("b64")}, save_file_b64_cmd},
    {"local_ocr", Runs::on_engine_pool, {text_arg("lang"), text_arg("dataurl")}, local_ocr},
    {"local_table", Runs::on_engine_pool, {text_arg("lang"), text_arg("dataurl")}, local_table},
}};

}  // namespace

// True exactly for names listed in kCommands.
bool is_command(const std::string& name) {
  return find_call(kCommands, name) != nullptr;
}

void handle_command(AppContext& app, const std::string& name, const json& args, Reply reply) {
  const Command* cmd = find_call(kCommands, name);
  // An unknown name is answered through reply with an error naming it, and no handler runs.
  if (!cmd) return reply(make_error("command " + name + " not found"));
  run_call(*cmd, app, CallPools{app.pool, app.engine_pool}, std::string(), args, std::move(reply));
}

PageCalls::Table command_table(AppContext& app) {
  // Built from the same entries and pools as handle_command, so a command reached by either path
  // runs the same way.
  return router_table(kCommands, app, CallPools{app.pool, app.engine_pool});
}

}  // namespace vextral
