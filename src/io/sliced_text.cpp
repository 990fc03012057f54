#include "io/sliced_text.h"

#include "core/row_bands.h"
#include "system/memory_limits.h"
#include "system/usable_cpus.h"

namespace io::slicing_detail {
namespace {

// What a thread costs in address space: its stack and the arena the C
// library reserves for its allocations, 8 and 64 MiB.
constexpr std::size_t address_space_of_a_thread = std::size_t{72} << 20;

// The most threads whose address space takes an eighth of a limit on it,
// at least one: a reading under a tight limit keeps the room for the cells.
unsigned threads_within_limit() {
  const std::optional<std::uint64_t> limit = os::address_space_limit();
  if (!limit) return ~0u;
  const std::uint64_t threads = *limit / 8 / address_space_of_a_thread;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(threads, 1, ~0u));
}

}  // namespace

std::vector<Cut> cut_slices(std::string_view batch, std::size_t usable, std::size_t bytes, std::size_t first_bytes) {
  std::vector<Cut> cuts;
  for (std::size_t begin = 0; begin < usable;) {
    const std::size_t least = std::max<std::size_t>(cuts.empty() ? first_bytes : 0, bytes);
    std::size_t end = usable;
    if (least < usable - begin) {
      const std::size_t line_end = batch.substr(0, usable).find('\n', begin + least - 1);
      end = line_end == std::string_view::npos ? usable : line_end + 1;
    }
    cuts.push_back({begin, end});
    begin = end;
  }
  return cuts;
}

unsigned threads_of(const Slicing& slicing) {
  const unsigned threads = core::threads_to_use(os::threads_or_usable_cpus(slicing.threads), core::most_threads_that_pay);
  return std::min(threads, threads_within_limit());
}

}  // namespace io::slicing_detail
