// Native dialogs for the pages, modal to the calling window. They answer through `reply` when the
// user is done; the main loop keeps running meanwhile.
#pragma once

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "utils/bridge/reply.h"

namespace vextral {

// {title?, multiple?, directory?, filters?, defaultPath?} -> path, [paths] or null.
void dialog_open(GtkWindow* parent, const nlohmann::json& args, Reply reply);
// {title?, defaultPath?, filters?} -> path or null.
void dialog_save(GtkWindow* parent, const nlohmann::json& args, Reply reply);
// kind: "message" (OK, null), "ask" (Yes/No, bool) or "confirm" (OK/Cancel, bool).
void dialog_message(GtkWindow* parent, const char* kind, const nlohmann::json& args, Reply reply);

}  // namespace vextral
