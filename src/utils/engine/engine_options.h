// How an engine option travels on the command line: shared by the host (one-shot engines) and the
// engine's serving mode (requests), so that both read a request's options the same way.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/result.h"

namespace vextral {

// {"name": true | "text" | number, ...} -> "--name" or "--name VALUE" each, in name order; false
// and null leave an option out. A list or an object as a value, or a name that is not lower-case
// letters, digits and dashes (it could pose as one of the engine's own arguments), is an error.
inline Result<std::vector<std::string>> engine_option_arguments(const nlohmann::json& options) {
  std::vector<std::string> args;
  if (options.is_null()) return args;
  if (!options.is_object()) return make_error("engine options must be an object");
  for (const auto& [name, value] : options.items()) {
    bool name_fits =
        !name.empty() && name.size() <= 64 && name[0] >= 'a' && name[0] <= 'z' &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    if (!name_fits) return make_error("unknown engine option \"" + name + "\"");
    if (value.is_null() || (value.is_boolean() && !value.get<bool>())) continue;
    args.push_back("--" + name);
    if (value.is_string()) {
      args.push_back(value.get<std::string>());
    } else if (value.is_number()) {
      args.push_back(value.dump());
    } else if (!value.is_boolean()) {
      return make_error("engine option \"" + name + "\" takes a text, a number or true");
    }
  }
  return args;
}

}  // namespace vextral
