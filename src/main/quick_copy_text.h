// `--ocr --format text`: the quick window's own composition script (ui/cli, embedded with the
// pages) run in JavaScriptCore, so the command line prints exactly what the quick window copies.
// Needs no display. Call from one thread only.
#pragma once

#include <string>

#include "utils/result.h"

namespace vextral {

// engine_output: the engine's JSON text; compose: paragraphs (true) or one line per line.
// Error: the script's exception text, or why the script could not be loaded.
Result<std::string> quick_copy_text(const std::string& engine_output, bool compose);

}  // namespace vextral
