// The window-free steps of start-up, shared by the desktop shell and the headless modes.
#pragma once

#include <string>
#include <string_view>

#include "states/app_context.h"
#include "utils/files/single_instance.h"
#include "utils/result.h"

namespace vextral {

// The settings file's raw text, read once: "{}" when missing, unreadable or empty.
std::string read_raw_settings(const AppContext& app);

// `capture_mode` of the raw settings text, trimmed; "general" when the text is not JSON or the
// member is not a string.
std::string capture_mode_from(std::string_view settings_text);

// Fills `app`'s data folder, DeviceState (device description, device_id) and GlobalState's
// capture_mode; then app_id and app_version. Error: "failed to get machine_uid" or
// "failed to get appid".
Status init_states(AppContext& app, std::string_view settings_text);

}  // namespace vextral
