// Entry point. The desktop build runs the GTK application; the headless modes (--serve, --ocr)
// and the build without a shell run without a display.
#include <cstdio>
#include <cstring>

#if __has_include("main/headless.h")
#include "main/headless.h"
#define VEXTRAL_HAS_HEADLESS_MODES 1
#endif
#ifndef VEXTRAL_HEADLESS
#include "main/desktop_main.h"
#endif

namespace {
bool wants_headless(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0 || std::strcmp(argv[i], "--ocr") == 0) return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
#ifndef VEXTRAL_HEADLESS
  if (!wants_headless(argc, argv)) return vextral::run_desktop(argc, argv);
#endif
#ifdef VEXTRAL_HAS_HEADLESS_MODES
  return vextral::run_headless(argc, argv);
#else
  (void)wants_headless;
  std::fputs("this build has no headless modes\n", stderr);
  return 2;
#endif
}
