/*
 * Turns the argument list into Arguments: switches start with "--", -l and -d each take the next
 * argument once, and any other shape throws the usage text.
 */
#include "arguments.h"

#include "engine_error.h"

namespace ocr {

bool set_switch(Arguments& arguments, const std::string& name) {
  if (name == "table") {
    arguments.table = true;
    return true;
  }
  return false;
}

Arguments parse_arguments(const std::vector<std::string>& args) {
  static const std::string usage =
      "usage: ocr -l LANGUAGES [--table] -d DATA_URL (or -d - to read it from stdin)";
  Arguments parsed;
  bool have_languages = false;
  bool have_image = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every argument led by "--" is a switch; a name set_switch refuses fails the whole line.
    if (arg.rfind("--", 0) == 0) {
      if (!set_switch(parsed, arg.substr(2))) throw EngineError(usage);
      continue;
    }
    // -l and -d need a following value. A flag at the end, a repeated flag or a stray value all
    // throw.
    if (i + 1 >= args.size()) throw EngineError(usage);
    if (arg == "-l" && !have_languages) {
      parsed.languages = args[++i];
      have_languages = true;
    } else if (arg == "-d" && !have_image) {
      parsed.image = args[++i];
      have_image = true;
    } else {
      throw EngineError(usage);
    }
  }
  if (!have_languages || !have_image) throw EngineError(usage);
  return parsed;
}

}  // namespace ocr
