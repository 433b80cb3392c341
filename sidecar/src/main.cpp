// The local recognition engine: ocr -l LANGUAGES -d DATA_URL (or -d - with the data URL on
// standard input). Prints one JSON document and exits 0, or prints a one-line message and exits 1.
// ocr --serve [-l LANGUAGES] reads one picture after another instead (serve.h).
#include <leptonica/allheaders.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "serve.h"

namespace {

// OpenMP threading inside the recogniser makes it several times slower and can only be switched
// off before the library starts, so the engine restarts itself once with the limit set.
void limit_openmp_threads(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT") != nullptr) return;
  setenv("OMP_THREAD_LIMIT", "1", 1);
  execv("/proc/self/exe", argv);
  // Still here: run with threading rather than not at all.
}

// The recognisers allocate and free large buffers for every line and layer. Above glibc's mapping
// threshold each of them is a fresh mapping whose pages fault in again on first touch, which cost
// about a sixth of the engine's time; kept in the heap they are reused. Freed memory is reused
// within the run, so the peak stays that of the largest working set.
void keep_large_buffers_in_heap() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int print_and_exit(const ocr::Outcome& outcome) {
  bool written =
      std::fwrite(outcome.text.data(), 1, outcome.text.size(), stdout) == outcome.text.size();
  return std::fflush(stdout) == 0 && written ? outcome.status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  limit_openmp_threads(argv);
  keep_large_buffers_in_heap();
  setMsgSeverity(L_SEVERITY_NONE);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--serve") {
    if (args.size() == 1) return ocr::serve(stdin, stdout, "");
    if (args.size() == 3 && args[1] == "-l") return ocr::serve(stdin, stdout, args[2]);
    return print_and_exit({1, "usage: ocr --serve [-l LANGUAGES]\n"});
  }
  return print_and_exit(ocr::run_once(args, [] {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }));
}
