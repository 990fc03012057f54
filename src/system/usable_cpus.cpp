/*
 * Takes the smaller of two counts: the CPUs of the affinity mask, and the control group's quota
 * divided by its period. When the mask cannot be asked, the hardware's count stands in for it. The
 * group's files are read as text and go through whole_number, so that a missing file or the word
 * "max" comes out as no limit and leaves the first count as it is.
 */
#include "system/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace os {
namespace {

// After trailing blanks are cut, the whole text must be one number: "100000\n" gives 100000, while
// "max", an empty text, "5 x" and a number beyond 64 bits give none.
std::optional<std::int64_t> whole_number(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<unsigned> cpus_of_quota(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // Rounds up: a quota of 150000 over a period of 100000 gives 249999 / 100000 = 2.
  const std::int64_t cpus = (quota + period - 1) / period;
  return static_cast<unsigned>(std::clamp<std::int64_t>(cpus, 1, 1 << 20));
}

std::string file_text(const char* path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The CPUs of the affinity mask; none when it cannot be asked.
std::optional<unsigned> cpus_of_affinity() {
  // The set grows from 1024 to 4096, 16384 and 65536 CPUs for as long as the kernel finds it too
  // small.
  for (int size = 1024; size <= (1 << 16); size *= 4) {
    cpu_set_t* const set = CPU_ALLOC(size);
    if (set == nullptr) return std::nullopt;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    CPU_ZERO_S(bytes, set);
    const int asked = sched_getaffinity(0, bytes, set);
    const int count = CPU_COUNT_S(bytes, set);
    CPU_FREE(set);
    if (asked == 0) return count > 0 ? std::optional<unsigned>(static_cast<unsigned>(count)) : std::nullopt;
    if (errno != EINVAL) return std::nullopt;  // EINVAL: the mask is larger than the set
  }
  return std::nullopt;
}

// The quota of the control group the process runs in, as the container
// mounts it at /sys/fs/cgroup (v2, or v1's cpu controller).
std::optional<unsigned> cpus_of_control_group() {
  if (const auto v2 = cpus_of_cpu_max(file_text("/sys/fs/cgroup/cpu.max"))) return v2;
  for (const char* folder : {"/sys/fs/cgroup/cpu,cpuacct/", "/sys/fs/cgroup/cpu/"}) {
    const std::string quota = file_text((std::string(folder) + "cpu.cfs_quota_us").c_str());
    // An empty text stands for a missing file. The first folder that has a quota decides, even
    // when that quota sets no limit.
    if (quota.empty()) continue;
    return cpus_of_cfs_quota(quota, file_text((std::string(folder) + "cpu.cfs_period_us").c_str()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<unsigned> cpus_of_cpu_max(std::string_view cpu_max) {
  const std::size_t blank = cpu_max.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto quota = whole_number(cpu_max.substr(0, blank));
  const auto period = whole_number(cpu_max.substr(blank + 1));
  if (!quota || !period) return std::nullopt;  // "max": no limit
  return cpus_of_quota(*quota, *period);
}

std::optional<unsigned> cpus_of_cfs_quota(std::string_view quota, std::string_view period) {
  // A quota of -1 parses as a number here; it is cpus_of_quota that turns it into no limit.
  const auto q = whole_number(quota), p = whole_number(period);
  if (!q || !p) return std::nullopt;
  return cpus_of_quota(*q, *p);
}

unsigned usable_cpus() {
  // hardware_concurrency may return 0 when it does not know, hence the floor of 1.
  unsigned cpus = cpus_of_affinity().value_or(std::max(1u, std::thread::hardware_concurrency()));
  if (const auto granted = cpus_of_control_group()) cpus = std::min(cpus, *granted);
  return std::max(1u, cpus);
}

}  // namespace os
