#include <cstdio>

int main() {
  std::puts("vextral-desktop");
  return 0;
}
