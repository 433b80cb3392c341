#include "arguments.h"

#include "engine_error.h"

namespace ocr {

Arguments parse_arguments(const std::vector<std::string>& args) {
  static const std::string usage =
      "usage: ocr -l LANGUAGES -d DATA_URL (or -d - to read it from stdin)";
  Arguments parsed;
  bool have_languages = false;
  bool have_image = false;
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) throw EngineError(usage);
    if (args[i] == "-l" && !have_languages) {
      parsed.languages = args[i + 1];
      have_languages = true;
    } else if (args[i] == "-d" && !have_image) {
      parsed.image = args[i + 1];
      have_image = true;
    } else {
      throw EngineError(usage);
    }
  }
  if (!have_languages || !have_image) throw EngineError(usage);
  return parsed;
}

}  // namespace ocr
