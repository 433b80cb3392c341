// The command line of `vextral-desktop`: one parser for every mode, decided before GTK starts,
// so that --help, --version and mistakes never need a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/result.h"

namespace vextral {

enum class RunMode { desktop, help, version, serve, ocr };
enum class OcrFormat { json, text };

struct CommandLine {
  RunMode mode = RunMode::desktop;
  // desktop
  bool hidden = false;
  bool automation = false;
  bool capture = false;
  bool show = false;
  // --serve
  std::optional<std::string> addr, port;
  // --ocr: pictures in order; "-" is standard input
  std::vector<std::string> pictures;
  std::optional<std::string> lang;
  bool quick = false;
  OcrFormat format = OcrFormat::json;
  // --table: the picture's table to this workbook file, or as CSV to standard output ("-")
  std::optional<std::string> table;
  bool format_given = false;
};

// Error: one line saying what is wrong (the caller adds the usage hint and exits 2).
Result<CommandLine> parse_command_line(int argc, const char* const* argv);

}  // namespace vextral
