#pragma once
// Memory mapped from the system for each table on its own and given back
// to it when freed: the C library would keep what a thread frees for that
// thread, and a large run would carry it on.

#include <cstddef>
#include <new>
#include <vector>

namespace os {

// `bytes` of zeroed memory, or nullptr when the system refuses them.
void* map_memory(std::size_t bytes);
void unmap_memory(void* at, std::size_t bytes);

template <class T>
struct MappedAllocator {
  using value_type = T;
  MappedAllocator() = default;
  template <class U>
  MappedAllocator(const MappedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    void* const memory = map_memory(n * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t n) { unmap_memory(memory, n * sizeof(T)); }
  template <class U>
  bool operator==(const MappedAllocator<U>&) const {
    return true;
  }
};

template <class T>
using MappedVector = std::vector<T, MappedAllocator<T>>;

}  // namespace os
