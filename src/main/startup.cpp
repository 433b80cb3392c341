/*
 * Start-up steps that run before any window exists: read the settings file's text once, take the
 * capture mode from it, and fill the application's shared state. init_states takes the text that
 * read_raw_settings returned, so the file is read only once. It secures the data folder first. It
 * builds the device map locally and publishes it to DeviceState in one locked write at the end, so
 * no reader sees a half-filled map. capture_mode is already set in GlobalState even when the appid
 * step later fails.
 */
#include "main/startup.h"

#include <nlohmann/json.hpp>

#include "build_config.h"
#include "utils/device/appid.h"
#include "utils/device/device_info.h"
#include "utils/files/atomic_file.h"
#include "utils/files/files.h"
#include "utils/files/paths.h"
#include "utils/text.h"

namespace vextral {

std::string read_raw_settings(const AppContext& app) {
  auto text = read_file(resolve_app_file("settings.json", app));
  // A read failure and an empty file both give "{}", so callers always get parseable text, which
  // later falls back to "general".
  if (!text || text->empty()) return "{}";
  return *text;
}

std::string capture_mode_from(std::string_view settings_text) {
  // With exceptions switched off, malformed text gives a discarded value instead of throwing; that
  // case and a non-object both end in "general".
  auto doc = nlohmann::json::parse(trim(settings_text), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return "general";
  auto it = doc.find("capture_mode");
  if (it == doc.end() || !it->is_string()) return "general";
  return trim(it->get<std::string>());
}

Status init_states(AppContext& app, std::string_view settings_text) {
  if (app.data_dir.empty()) app.data_dir = app_data_dir();
  // The data folder holds the login token (settings.json) and screenshots: the user's alone,
  // also when an earlier version made it readable to others.
  if (auto secured = secure_private_dir(app.data_dir); !secured)
    return make_error("cannot set up the data folder " + app.data_dir.string() + ": " +
                      secured.error());
  StringMap device = get_device_info();
  auto machine = get_machine_uid();
  if (!machine) return make_error("failed to get machine_uid");
  device["device_id"] = trim(to_lower(*machine));
  std::string mode = capture_mode_from(settings_text);
  get_global(app, [&](StringMap& m) { m["capture_mode"] = mode; });
  auto appid = get_appid(app, device["mac_address"]);
  if (!appid) return make_error("failed to get appid");
  device["app_id"] = trim(*appid);
  device["app_version"] = config::kVersion;
  app.device.with([&](StringMap& m) { m = std::move(device); });
  return ok_status();
}

}  // namespace vextral
