/*
 * Builds the router table for the calls pages make that need no window. Each handler takes the
 * Facilities object and the call's arguments and returns a JSON result or an error. kFacilities
 * pairs each "facility|operation" name with where it runs (at once on the main loop, or on the
 * worker pool), its argument rules and its handler. The constructor creates the settings store and
 * loads it from the data folder. It then forwards every store change to all windows and to the
 * app's listeners, and builds the autostart and updater helpers. table() hands the entries to
 * router_table together with the app's pool.
 */
#include "utils/facilities/facilities.h"

#include <spdlog/spdlog.h>

#include <array>

#include "build_config.h"
#include "utils/bridge/call_table.h"
#include "utils/facilities/http_fetch.h"
#include "utils/facilities/os_info.h"
#include "utils/files/paths.h"
#include "utils/files/program_paths.h"

namespace vextral {
namespace {

using nlohmann::json;
using Facility = CallEntry<Facilities>;

// Settings in memory answer at once on the main loop, so that a page's writes are applied in the
// order it sent them and a later save sees them all; save and load touch the disk.
Result<json> store_get(Facilities& f, const CallArgs& a) {
  return f.store().get(a.text("key"));
}
Result<json> store_has(Facilities& f, const CallArgs& a) {
  return json(f.store().has(a.text("key")));
}
Result<json> store_delete(Facilities& f, const CallArgs& a) {
  return json(f.store().remove(a.text("key")));
}
Result<json> store_set(Facilities& f, const CallArgs& a) {
  f.store().set(a.text("key"), a.value("value"));
  return json(nullptr);
}
Result<json> store_clear(Facilities& f, const CallArgs&) {
  f.store().clear();
  return json(nullptr);
}
Result<json> store_reset(Facilities& f, const CallArgs&) {
  f.store().reset();
  return json(nullptr);
}
Result<json> store_keys(Facilities& f, const CallArgs&) {
  return json(f.store().keys());
}
Result<json> store_values(Facilities& f, const CallArgs&) {
  return f.store().values();
}
Result<json> store_entries(Facilities& f, const CallArgs&) {
  return f.store().entries();
}
Result<json> store_length(Facilities& f, const CallArgs&) {
  return json(f.store().length());
}
Result<json> store_save(Facilities& f, const CallArgs&) {
  // Save and load report a Status, which to_json turns into the call's result; their entries run
  // on the pool, so the disk work stays off the main loop.
  return to_json(f.store().save());
}
Result<json> store_load(Facilities& f, const CallArgs&) {
  return to_json(f.store().load());
}

Result<json> event_emit(Facilities& f, const CallArgs& a) {
  // A call without a "payload" field emits null, so listeners always receive a payload value.
  f.host().emit_all(a.text("event"), a.json().value("payload", json(nullptr)));
  return json(nullptr);
}

Result<json> http_fetch_call(Facilities&, const CallArgs& a) {
  return http_fetch(a.json());
}

Result<json> log_write(Facilities&, const CallArgs& a) {
  const std::string& level = a.text("level");
  // "warn" is passed as "warning", spdlog's own name for that level; every other name goes through
  // unchanged.
  auto lvl = spdlog::level::from_str(level == "warn" ? "warning" : level);
  // An unknown name can come back as trace or off. A trace result counts as unknown unless "trace"
  // was actually asked for, so both cases fall into the error below; "verbose", for example, gives
  // "unknown log level verbose". Critical and off are refused as well, so pages can log only from
  // trace through error.
  if (level != "trace" && lvl == spdlog::level::trace) lvl = spdlog::level::off;
  if (lvl == spdlog::level::off || lvl == spdlog::level::critical) {
    return make_error("unknown log level " + level);
  }
  // The calling page's label prefixes the text: page "main" logging "saved" writes "[page main]
  // saved".
  spdlog::log(lvl, "[page {}] {}", a.caller(), a.text("message"));
  return json(nullptr);
}

Result<json> os_info_call(Facilities&, const CallArgs&) {
  return os_info();
}

Result<json> app_version(Facilities&, const CallArgs&) {
  return json(config::kVersion);
}

// Everything the pages need from the build configuration; never the signing secret.
Result<json> app_config(Facilities&, const CallArgs&) {
  json cfg = json::object();
  cfg["apiBase"] = config::kApiBase;
  cfg["apiBaseHttp"] = config::kApiBaseHttp;
  cfg["tableHost"] = config::kTableHost;
  cfg["tableSecretId"] = config::kTableSecretId;
  cfg["formulaAppId"] = config::kFormulaAppId;
  cfg["helpUrl"] = config::kHelpUrl;
  cfg["feedbackUrl"] = config::kFeedbackUrl;
  cfg["apiDocUrl"] = config::kApiDocUrl;
  cfg["formulaDocUrl"] = config::kFormulaDocUrl;
  cfg["productName"] = config::kProductName;
  cfg["version"] = config::kVersion;
  return cfg;
}

Result<json> app_exit(Facilities& f, const CallArgs& a) {
  int code = 0;
  const json& args = a.json();
  // The code is taken only from an object holding an integer "code"; {"code": 2} exits with 2,
  // while {"code": "2"} or no arguments exit with 0.
  if (args.is_object() && args.contains("code") && args["code"].is_number_integer())
    code = args["code"].get<int>();
  f.host().quit(code, false);
  return json(nullptr);
}

Result<json> app_relaunch(Facilities& f, const CallArgs&) {
  // A relaunch always leaves with code 0; the true flag asks the host to start the executable
  // again.
  f.host().quit(0, true);
  return json(nullptr);
}

Result<json> autostart_enable(Facilities& f, const CallArgs&) {
  return to_json(f.autostart().enable());
}
Result<json> autostart_disable(Facilities& f, const CallArgs&) {
  return to_json(f.autostart().disable());
}
Result<json> autostart_is_enabled(Facilities& f, const CallArgs&) {
  return json(f.autostart().is_enabled());
}

Result<json> updater_check(Facilities& f, const CallArgs&) {
  return f.updater().check();
}
Result<json> updater_install(Facilities& f, const CallArgs&) {
  return to_json(f.updater().install());
}

// Every entry holds exactly three argument rules, so three default rules stand for "nothing to
// check".
constexpr std::array<ArgRule, 3> kNoArgs{};

// The array size must equal the number of listed entries (25). Store saving and loading, HTTP,
// autostart and updater calls run on the pool because they touch the disk or the network; the rest
// answer on the main loop.
const std::array<Facility, 25> kFacilities = {{
    {"store|get", Runs::now, {text_arg("key")}, store_get},
    {"store|has", Runs::now, {text_arg("key")}, store_has},
    {"store|delete", Runs::now, {text_arg("key")}, store_delete},
    {"store|set", Runs::now, {text_arg("key"), any_arg("value")}, store_set},
    {"store|clear", Runs::now, kNoArgs, store_clear},
    {"store|reset", Runs::now, kNoArgs, store_reset},
    {"store|keys", Runs::now, kNoArgs, store_keys},
    {"store|values", Runs::now, kNoArgs, store_values},
    {"store|entries", Runs::now, kNoArgs, store_entries},
    {"store|length", Runs::now, kNoArgs, store_length},
    {"store|save", Runs::on_pool, kNoArgs, store_save},
    {"store|load", Runs::on_pool, kNoArgs, store_load},
    {"event|emit", Runs::now, {text_arg("event")}, event_emit},
    // The request's own arguments (url, method, headers, body) are checked by http_fetch.
    {"http|fetch", Runs::on_pool, kNoArgs, http_fetch_call},
    {"log|write", Runs::now, {text_arg("level"), text_arg("message")}, log_write},
    {"os|info", Runs::now, kNoArgs, os_info_call},
    {"app|version", Runs::now, kNoArgs, app_version},
    {"app|config", Runs::now, kNoArgs, app_config},
    {"app|exit", Runs::now, kNoArgs, app_exit},
    {"app|relaunch", Runs::now, kNoArgs, app_relaunch},
    {"autostart|enable", Runs::on_pool, kNoArgs, autostart_enable},
    {"autostart|disable", Runs::on_pool, kNoArgs, autostart_disable},
    {"autostart|is_enabled", Runs::on_pool, kNoArgs, autostart_is_enabled},
    {"updater|check", Runs::on_pool, kNoArgs, updater_check},
    {"updater|install", Runs::on_pool, kNoArgs, updater_install},
}};

}  // namespace

Facilities::Facilities(AppContext& app, FacilityHost& host) : app_(app), host_(host) {
  // The store lives in the app's data folder and starts from settings_defaults(). A failed load is
  // only logged, so construction always continues with the defaults.
  store_ = std::make_unique<SettingsStore>(app_.data_dir / kSettingsFileName, settings_defaults());
  if (auto loaded = store_->load(); !loaded) {
    spdlog::warn("settings.json not loaded, defaults kept: {}", loaded.error());
  }
  // The change handler is attached after the first load. Windows receive the change as JSON; app
  // listeners receive it as compact text, where the replace handler substitutes invalid UTF-8
  // instead of letting dump throw.
  store_->on_change([this](const json& change) {
    host_.emit_all("store://change", change);
    app_.listeners.emit("store://change",
                        change.dump(-1, ' ', false, json::error_handler_t::replace));
  });
  autostart_ =
      std::make_unique<Autostart>(user_config_dir(), launcher_program_from(executable_dir()));
  // Downloaded updates are staged under the data folder's "tmp" subfolder; the running version is
  // given so the updater can compare against it.
  updater_ = std::make_unique<Updater>(UpdaterConfig{config::kUpdateEndpoint, config::kUpdatePubkey,
                                                     config::kVersion, app_.data_dir / "tmp"});
}

PageCalls::Table Facilities::table() {
  // Entries marked on_pool run on the app's pool.
  return router_table(kFacilities, *this, CallPools{app_.pool, nullptr});
}

}  // namespace vextral
