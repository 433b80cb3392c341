// A stand-in engine program: prints one fixed document of ten lines and exits 0. With it a run
// measures the service plus starting one process per request.
#include <cstdio>

int main() {
  std::fputs(R"({"lines":[)", stdout);
  for (int i = 0; i < 10; ++i)
    std::printf(
        R"(%s{"text":"line %d of a paragraph that wraps across the page","confidence":0.93,)"
        R"("boundingBox":[[12,%d],[420,18]]})",
        i ? "," : "", i, 10 + 22 * i);
  std::puts(R"(],"size":{"width":444,"height":240}})");
  return 0;
}
