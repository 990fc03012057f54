#include "system/huge_page_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

namespace os {
namespace {

std::size_t rounded_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

bool mapped(std::size_t bytes, std::size_t alignment) {
  return bytes >= HugePageMemory::smallest_mapped && alignment <= HugePageMemory::large_page;
}

}  // namespace

int advise_huge_pages(void* at, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  return ::madvise(at, bytes, MADV_HUGEPAGE) == 0 ? 0 : -errno;
#else
  (void)at;
  (void)bytes;
  return -EINVAL;
#endif
}

// The system maps at a page, not at a large page: a map one large page
// longer holds an aligned block, and the ends around it go back at once.
void* HugePageMemory::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (!mapped(bytes, alignment)) return upstream_->allocate(bytes, alignment);
  const std::size_t length = rounded_up(bytes, large_page);
  const std::size_t with_slack = length + large_page;
  void* const map = ::mmap(nullptr, with_slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(map);
  const std::uintptr_t aligned = rounded_up(start, large_page);
  if (aligned != start) ::munmap(map, aligned - start);
  const std::uintptr_t end = aligned + length;
  if (start + with_slack != end) ::munmap(reinterpret_cast<void*>(end), start + with_slack - end);
  void* const block = reinterpret_cast<void*>(aligned);
  advise_(block, length);  // refused: ordinary pages
  return block;
}

void HugePageMemory::do_deallocate(void* at, std::size_t bytes, std::size_t alignment) {
  if (!mapped(bytes, alignment)) {
    upstream_->deallocate(at, bytes, alignment);
    return;
  }
  ::munmap(at, rounded_up(bytes, large_page));
}

HugePageMemory& huge_page_memory() {
  static HugePageMemory memory;
  return memory;
}

}  // namespace os
