#pragma once
// Affinity masks for the tests that confine the process to a few CPUs,
// as taskset -c does.

#include <sched.h>

namespace cpu_sets {

// The first `count` CPUs of `allowed` (all of them when it has fewer).
inline cpu_set_t first_of(const cpu_set_t& allowed, int count) {
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &first);
      ++taken;
    }
  }
  return first;
}

}  // namespace cpu_sets
