#include "utils/engine/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vextral {

size_t usable_cores() {
  // Machines with more CPUs than a cpu_set_t holds need a larger mask: grow it until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* mask = CPU_ALLOC(cpus);
    if (!mask) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, mask);
    const bool read = ::sched_getaffinity(0, bytes, mask) == 0;
    const int count = read ? CPU_COUNT_S(bytes, mask) : 0;
    CPU_FREE(mask);
    if (read) return static_cast<size_t>(std::max(1, count));
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vextral
