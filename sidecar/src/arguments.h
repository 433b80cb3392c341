// The engine's command line: "-l LANGS -d IMAGE", where IMAGE is a data URL or "-" for a data URL
// on standard input (a large picture does not fit in one program argument).
#pragma once

#include <string>
#include <vector>

namespace ocr {

struct Arguments {
  std::string languages;
  std::string image;  // the data URL, or "-" to read it from standard input
};

// Throws EngineError with a usage text when the arguments do not fit.
Arguments parse_arguments(const std::vector<std::string>& args);

}  // namespace ocr
