// The host-side listener of "store://change": applies changes of the upload service's settings.
#pragma once

#include <optional>
#include <string>

namespace vextral {

struct AppContext;

// Subscribes the listener to "store://change" on app.listeners (once, at setup).
void start_settings_listener(AppContext& app);

// One delivered payload: the text of {"path", "key", "value"}. Payloads that are absent, not
// JSON, about another store file or about another key change nothing.
void on_store_change(AppContext& app, const std::optional<std::string>& payload);

}  // namespace vextral
