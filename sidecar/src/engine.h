// One run of the engine: arguments in, output document out.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ocr {

// Returns the JSON document for the arguments (without "-l"/"-d" validation errors being
// swallowed: every failure throws EngineError with the text to print). `read_stdin` supplies the
// data URL for "-d -".
std::string run_engine(const std::vector<std::string>& args,
                       const std::function<std::string()>& read_stdin);

}  // namespace ocr
