// How many cores this process may run on: its CPU affinity mask, which taskset and cgroup cpusets
// narrow, rather than the machine's count (std::thread::hardware_concurrency ignores the binding,
// so a process bound to one core would start an engine per core of the machine and have them
// take turns on its one).
#pragma once

#include <cstddef>

namespace vextral {

// The CPUs in the calling thread's affinity mask; the machine's count when the mask cannot be
// read; at least 1.
size_t usable_cores();

}  // namespace vextral
