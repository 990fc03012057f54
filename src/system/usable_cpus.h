#pragma once
// The CPUs this process may use: the ones its affinity mask allows
// (taskset, a batch system's binding), and no more than its control
// group's CPU quota grants (a container's --cpus, systemd's CPUQuota).
// The front ends resolve "as many threads as pay" to this count and hand
// it down to the core, which does no I/O.

#include <optional>
#include <string_view>

namespace os {

// At least 1.
unsigned usable_cpus();

// The CPUs a quota grants, rounded up: cgroup v2's cpu.max text
// ("200000 100000", "max 100000"), or none when it sets no limit or
// cannot be read.
std::optional<unsigned> cpus_of_cpu_max(std::string_view cpu_max);

// The same from cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts
// (a quota of -1: no limit).
std::optional<unsigned> cpus_of_cfs_quota(std::string_view quota, std::string_view period);

// A front end's count of threads: `requested` when it names one, else
// (0) the CPUs the process may use.
inline unsigned threads_or_usable_cpus(unsigned requested) {
  return requested != 0 ? requested : usable_cpus();
}

}  // namespace os
