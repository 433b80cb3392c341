/*
 * Decodes named members of a call's JSON argument object into typed results, each failure turned
 * into a text by `arg_error` that names the argument and the command. `member` does the shared
 * object and presence check for the required readers; `arg_optional_text` checks on its own so
 * that absence and null both mean no text. `check_args` runs a three-slot rule table through the
 * same readers and returns the first error.
 */
#include "utils/bridge/args.h"

namespace vextral {
namespace {

Error arg_error(const char* name, const std::string& cmd, const std::string& why) {
  return make_error("invalid args `" + std::string(name) + "` for command `" + cmd + "`: " + why);
}

// The member, or an error when `args` has none of that name.
Result<const nlohmann::json*> member(const nlohmann::json& args, const char* name,
                                     const std::string& cmd) {
  // A non-object, such as an array or null, fails here, so the error says so instead of reporting
  // the key as missing.
  if (!args.is_object()) return arg_error(name, cmd, "arguments are not an object");
  auto it = args.find(name);
  if (it == args.end())
    return arg_error(name, cmd, "command " + cmd + " missing required key " + name);
  // Points into `args`, so it is valid only while `args` lives unchanged.
  return &*it;
}

const char* type_name(const nlohmann::json& v) {
  return v.type_name();
}

}  // namespace

Result<std::string> arg_text(const nlohmann::json& args, const char* name, const std::string& cmd) {
  auto m = member(args, name, cmd);
  if (!m) return make_error(m.error());
  // Example: {"path": 3} read as text for command `open` gives "invalid args `path` for command
  // `open`: invalid type: number, expected a string".
  if (!(*m)->is_string())
    return arg_error(name, cmd,
                     std::string("invalid type: ") + type_name(**m) + ", expected a string");
  return (*m)->get<std::string>();
}

Result<bool> arg_bool(const nlohmann::json& args, const char* name, const std::string& cmd) {
  auto m = member(args, name, cmd);
  if (!m) return make_error(m.error());
  if (!(*m)->is_boolean())
    return arg_error(name, cmd,
                     std::string("invalid type: ") + type_name(**m) + ", expected a boolean");
  return (*m)->get<bool>();
}

Result<std::optional<std::string>> arg_optional_text(const nlohmann::json& args, const char* name,
                                                     const std::string& cmd) {
  if (!args.is_object()) return arg_error(name, cmd, "arguments are not an object");
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string())
    return arg_error(name, cmd,
                     std::string("invalid type: ") + type_name(*it) + ", expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

std::optional<Error> check_args(const std::array<ArgRule, 3>& rules, const nlohmann::json& args,
                                const std::string& name) {
  for (const ArgRule& rule : rules) {
    // Slots with a null name are skipped, so a command with fewer than three arguments leaves the
    // trailing slots at their defaults.
    if (rule.name == nullptr) continue;
    std::optional<std::string> error;
    switch (rule.kind) {
      case ArgKind::text:
        // Only the error is kept; the decoded value is dropped, since this only validates.
        if (auto r = arg_text(args, rule.name, name); !r) error = r.error();
        break;
      case ArgKind::optional_text:
        if (auto r = arg_optional_text(args, rule.name, name); !r) error = r.error();
        break;
      case ArgKind::flag:
        if (auto r = arg_bool(args, rule.name, name); !r) error = r.error();
        break;
      case ArgKind::any:
        // A null value counts as present; only absence or a non-object fails, with the shorter
        // text "missing field".
        if (!args.is_object() || !args.contains(rule.name))
          error = arg_error(rule.name, name, "missing field").message;
        break;
    }
    // Rules are checked in array order and the first failing one returns, so later rules go
    // unchecked.
    if (error) return make_error(std::move(*error));
  }
  return std::nullopt;
}

}  // namespace vextral
