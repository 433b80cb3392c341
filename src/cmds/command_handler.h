// The host's command handler: the fixed table of page commands, argument decoding and dispatch.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "states/app_context.h"
#include "utils/bridge/page_calls.h"
#include "utils/bridge/reply.h"
#include "utils/result.h"

namespace vextral {

// Dispatches one call. Immediate commands run and reply on the calling thread before this returns;
// the others run on app.pool and reply when they end. Never throws.
void handle_command(AppContext& app, const std::string& name, const nlohmann::json& args,
                    Reply reply);

// True when `name` is one of the host's own commands.
bool is_command(const std::string& name);

// The commands as a table of the page-call router.
PageCalls::Table command_table(AppContext& app);

}  // namespace vextral
