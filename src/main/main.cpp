// Entry point. The command line is read first, without GTK: --help, --version and mistakes need
// no display; --serve and --ocr run headless; everything else starts the desktop application.
#include <cstdio>
#include <string>

#include "main/command_line.h"
#include "main/headless.h"
#include "main/usage.h"
#ifndef VEXTRAL_HEADLESS
#include "main/desktop_main.h"
#include "main/quick_copy_text.h"
#endif

namespace {

int print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto line = vextral::parse_command_line(argc, argv);
  if (!line) {
    std::fprintf(stderr, "vextral-desktop: %s\n%s", line.error().c_str(),
                 vextral::usage_hint().c_str());
    return 2;
  }
  switch (line->mode) {
    case vextral::RunMode::help:
      return print(vextral::usage_text());
    case vextral::RunMode::version:
      return print(vextral::version_text());
    case vextral::RunMode::serve:
    case vextral::RunMode::ocr:
#ifndef VEXTRAL_HEADLESS
      return vextral::run_headless(*line, vextral::quick_copy_text);
#else
      return vextral::run_headless(*line, nullptr);
#endif
    case vextral::RunMode::desktop:
      break;
  }
#ifndef VEXTRAL_HEADLESS
  return vextral::run_desktop(argc, argv, *line);
#else
  std::fputs("vextral-desktop: this build has no desktop; use --ocr or --serve\n", stderr);
  return 2;
#endif
}
