#pragma once
// Memory for the large tables that a run reads all over, such as the lists
// of the groups of a million things that the sparse merge loop goes from
// one to another: each block mapped from the system on its own, aligned to
// the 2 MiB of a large page, and given the system's advice to back it with
// transparent huge pages, so that the processor's address translation
// misses far less. Where the system refuses that advice the block keeps
// ordinary pages and nothing fails. Blocks below 1 MiB, which gain nothing,
// go to the upstream resource. A block goes back to the system when it is
// freed.

#include <cstddef>
#include <memory_resource>

namespace os {

// Advises the system to back [at, at + bytes) with huge pages; 0, or
// -errno when it refuses.
int advise_huge_pages(void* at, std::size_t bytes);

class HugePageMemory final : public std::pmr::memory_resource {
 public:
  using Advice = int (*)(void* at, std::size_t bytes);
  static constexpr std::size_t large_page = std::size_t{2} << 20;
  static constexpr std::size_t smallest_mapped = std::size_t{1} << 20;

  explicit HugePageMemory(Advice advise = advise_huge_pages,
                          std::pmr::memory_resource* upstream = std::pmr::new_delete_resource())
      : advise_(advise), upstream_(upstream) {}

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* at, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  Advice advise_;
  std::pmr::memory_resource* upstream_;
};

// The program's one such resource; it keeps no state of its own, so that
// threads may share it.
HugePageMemory& huge_page_memory();

}  // namespace os
