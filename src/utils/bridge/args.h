// Decoding of named arguments from a page call's JSON object. A missing member or a member of the
// wrong type gives an error text that names the argument and the call. The call tables check their
// arguments with these (call_table.h); nested arguments (an HTTP request's body) use them directly.
#pragma once

#include <array>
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

// What an argument must be. A missing `optional_text` (or null) is no text.
enum class ArgKind { text, optional_text, flag, any };

struct ArgRule {
  const char* name = nullptr;  // null: an unused slot
  ArgKind kind = ArgKind::text;
};

constexpr ArgRule text_arg(const char* name) {
  return {name, ArgKind::text};
}
constexpr ArgRule optional_text_arg(const char* name) {
  return {name, ArgKind::optional_text};
}
constexpr ArgRule flag_arg(const char* name) {
  return {name, ArgKind::flag};
}
// Present, of any JSON type (null included).
constexpr ArgRule any_arg(const char* name) {
  return {name, ArgKind::any};
}

// The argument error of the first argument that does not fit its rule (texts as `arg_text` and
// friends word them), or nothing.
std::optional<Error> check_args(const std::array<ArgRule, 3>& rules, const nlohmann::json& args,
                                const std::string& name);

}  // namespace vextral
