/*
 * Replaces the global allocation operators with malloc and free, adding to two relaxed atomic
 * counters before each request; the array form goes through the single one and so counts once.
 */
#include "support/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> made{0};
std::atomic<std::uint64_t> asked{0};

}  // namespace

std::uint64_t allocations::count() { return made.load(std::memory_order_relaxed); }
std::uint64_t allocations::bytes() { return asked.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
  made.fetch_add(1, std::memory_order_relaxed);
  asked.fetch_add(size, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhaustion here, so an empty request takes
  // one byte while the counter adds 0.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
