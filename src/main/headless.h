// The modes that run without a display (usage in main/usage.cpp):
//   --serve   the upload service alone, until SIGINT or SIGTERM
//   --ocr     the recognition results of pictures on standard output
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "main/command_line.h"
#include "utils/result.h"
#include "utils/server/upload_routes.h"

namespace vextral {

// Pictures larger than this are refused rather than read into memory.
inline constexpr size_t kMaxPictureBytes = 64 * 1024 * 1024;

// Turns the engine's document into the text the quick window copies (compose: paragraphs, or
// one line per line). Empty in builds without the pages.
using TextComposer =
    std::function<Result<std::string>(const std::string& engine_output, bool compose)>;

// Runs --serve or --ocr; returns the exit status.
int run_headless(const CommandLine& line, const TextComposer& composer);

// --ocr with its streams and engine given, for the tests: every picture in order, results on
// `out`, one message per failed picture on `err`. 0 when every picture was recognised, else 1.
int run_ocr(const CommandLine& line, const EngineFn& engine, const TextComposer& composer,
            std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace vextral
