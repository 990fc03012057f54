// The memory for large tables: blocks aligned to a large page, usable,
// advised onto huge pages, given back to the system when freed, and just
// as good when the system refuses the advice; small blocks go upstream.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "system/huge_page_memory.h"

namespace os {
namespace {

struct Advised {
  void* at;
  std::size_t bytes;
};

std::vector<Advised>& advised() {
  static std::vector<Advised> calls;
  return calls;
}
int take_advice(void* at, std::size_t bytes) {
  advised().push_back({at, bytes});
  return 0;
}
int refuse_advice(void* at, std::size_t bytes) {
  advised().push_back({at, bytes});
  return -EINVAL;
}

// Whether every page of the range is mapped: the system answers ENOMEM
// for a range that holds unmapped pages.
bool mapped(const void* at, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  return ::mincore(const_cast<void*>(at), bytes, resident.data()) == 0;
}

// Writes a pattern over the block and reads it back.
bool holds_what_is_written(void* block, std::size_t bytes) {
  auto* const bytes_of = static_cast<unsigned char*>(block);
  for (std::size_t i = 0; i < bytes; ++i) bytes_of[i] = static_cast<unsigned char>(i * 7 + 1);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (bytes_of[i] != static_cast<unsigned char>(i * 7 + 1)) return false;
  }
  return true;
}

struct LargeCase {
  std::size_t bytes;
  std::size_t alignment;
  std::size_t advised_bytes;  // whole large pages
};
constexpr std::size_t MiB = std::size_t{1} << 20;
const LargeCase large_cases[] = {
    {1 * MiB, 8, 2 * MiB},
    {2 * MiB, 64, 2 * MiB},
    {5 * MiB + 3, 4096, 6 * MiB},
    {3 * MiB, 2 * MiB, 4 * MiB},
};

TEST(HugePageMemory, LargeBlocksAreAlignedAdvisedUsableAndGivenBackWhetherOrNotTheSystemTakesTheAdvice) {
  for (const HugePageMemory::Advice advice : {take_advice, refuse_advice}) {
    HugePageMemory memory(advice);
    for (const LargeCase& c : large_cases) {
      SCOPED_TRACE(std::to_string(c.bytes) + (advice == refuse_advice ? " refused" : " taken"));
      advised().clear();
      void* const block = memory.allocate(c.bytes, c.alignment);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HugePageMemory::large_page, 0u);
      ASSERT_EQ(advised().size(), 1u);
      EXPECT_EQ(advised()[0].at, block);
      EXPECT_EQ(advised()[0].bytes, c.advised_bytes);
      EXPECT_TRUE(holds_what_is_written(block, c.bytes));
      memory.deallocate(block, c.bytes, c.alignment);
      EXPECT_FALSE(mapped(block, c.bytes));
    }
  }
}

// Counts what reaches it, and passes it on.
class CountingMemory final : public std::pmr::memory_resource {
 public:
  int allocations = 0, deallocations = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    ++allocations;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void* at, std::size_t bytes, std::size_t alignment) override {
    ++deallocations;
    std::pmr::new_delete_resource()->deallocate(at, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

TEST(HugePageMemory, SmallBlocksGoUpstreamWithoutAdvice) {
  CountingMemory upstream;
  HugePageMemory memory(take_advice, &upstream);
  advised().clear();
  void* const block = memory.allocate(HugePageMemory::smallest_mapped - 1, 256);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 256, 0u);
  EXPECT_TRUE(holds_what_is_written(block, HugePageMemory::smallest_mapped - 1));
  memory.deallocate(block, HugePageMemory::smallest_mapped - 1, 256);
  EXPECT_EQ(upstream.allocations, 1);
  EXPECT_EQ(upstream.deallocations, 1);
  EXPECT_TRUE(advised().empty());
}

// The program's resource asks the system itself; a table in it works as
// in any other memory.
TEST(HugePageMemory, TheProgramsResourceHoldsATable) {
  std::pmr::vector<std::uint32_t> table(std::size_t{3} << 20, 0, &huge_page_memory());
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint32_t>(i);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % HugePageMemory::large_page, 0u);
  EXPECT_EQ(table[12345], 12345u);
  EXPECT_EQ(table.back(), table.size() - 1);
}

// A refusal comes back as a value, never as a failure of the run.
TEST(HugePageMemory, TheAdviceOnARangeThatIsNotMappedIsRefusedWithItsError) {
  void* const map = ::mmap(nullptr, HugePageMemory::large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  ::munmap(map, HugePageMemory::large_page);
  EXPECT_EQ(advise_huge_pages(map, HugePageMemory::large_page), -ENOMEM);
}

}  // namespace
}  // namespace os
