// Decoding of named command arguments from the call's JSON object. A missing member or a member of
// the wrong type gives an error text that names the argument and the command.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

Result<std::string> arg_text(const nlohmann::json& args, const char* name, const std::string& cmd);
Result<bool> arg_bool(const nlohmann::json& args, const char* name, const std::string& cmd);
// JSON string, null or absent.
Result<std::optional<std::string>> arg_optional_text(const nlohmann::json& args, const char* name,
                                                     const std::string& cmd);

}  // namespace vextral
