/*
 * Each call makes one private anonymous mapping, and mmap's MAP_FAILED becomes the nullptr that
 * MappedAllocator tests for.
 */
#include "system/mapped_memory.h"

#include <sys/mman.h>

namespace os {

void* map_memory(std::size_t bytes) {
  void* const memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void unmap_memory(void* at, std::size_t bytes) { ::munmap(at, bytes); }

}  // namespace os
