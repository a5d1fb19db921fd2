/*
 * Counts usable processors from the Linux affinity mask, falling back to the standard library
 * elsewhere or on failure.
 */
#include "platform/cpus.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#endif

#include <thread>

int32_t usable_cpus() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 for unknown.
  return n > 0 ? static_cast<int32_t>(n) : 1;
}
