#pragma once
// Asks the processor to bring in the cache line of a place that the loop
// writes some steps later: the merge loops know the cells and entries
// they will touch, where the processor's own prefetching cannot guess them.

namespace core {

inline void fetch_for_writing(const void* address) {
  __builtin_prefetch(address, 1);
}

}  // namespace core
