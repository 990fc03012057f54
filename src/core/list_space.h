#pragma once
// The memory of the sparse loop's lists: few large chunks from the
// caller's memory resource, a span of them for each list.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/list_entry.h"

namespace core {

// The lists of all groups in few large chunks of memory, each list a span
// of its own. A span given back is kept for a later list of about its
// size; spans are handed out in powers of two, so that they fit again.
template <class Value>
class ListSpace {
 public:
  using Entry = Neighbour<Value>;
  struct Span {
    Entry* at = nullptr;
    std::uint32_t room = 0;
  };

  explicit ListSpace(std::pmr::memory_resource* memory) : memory_(memory) {}
  ~ListSpace() {
    for (const Chunk& chunk : chunks_) memory_->deallocate(chunk.at, chunk.bytes, chunk_alignment);
  }
  ListSpace(const ListSpace&) = delete;
  ListSpace& operator=(const ListSpace&) = delete;

  // One chunk of `entries` entries, for the lists as they are first laid
  // out one after the other; later chunks are a share of its size.
  Entry* first_chunk(std::size_t entries) {
    chunk_entries_ = std::clamp<std::size_t>(entries / 32, 4096, std::size_t{1} << 22);
    return new_chunk(std::max<std::size_t>(entries, 1));
  }

  // A span of at least `entries` entries (at least 1).
  Span take(std::uint32_t entries) {
    const auto fits = static_cast<std::size_t>(std::bit_width(entries - 1));  // 2^fits >= entries
    for (std::size_t size_class = fits; size_class < std::min(fits + 3, free_.size()); ++size_class) {
      if (free_[size_class].empty()) continue;
      const Span span = free_[size_class].back();
      free_[size_class].pop_back();
      return span;
    }
    const std::size_t room = std::size_t{1} << fits;
    if (left_ < room) {
      give_back({next_, static_cast<std::uint32_t>(left_)});
      next_ = new_chunk(std::max(room, chunk_entries_));
      left_ = std::max(room, chunk_entries_);
    }
    const Span span{next_, static_cast<std::uint32_t>(room)};
    next_ += room;
    left_ -= room;
    return span;
  }

  void give_back(Span span) {
    if (span.room == 0) return;
    free_[static_cast<std::size_t>(std::bit_width(span.room) - 1)].push_back(span);
  }

 private:
  static constexpr std::size_t chunk_alignment = 64;
  struct Chunk {
    void* at;
    std::size_t bytes;
  };

  Entry* new_chunk(std::size_t entries) {
    const std::size_t bytes = entries * sizeof(Entry);
    void* const at = memory_->allocate(bytes, chunk_alignment);
    try {
      chunks_.push_back({at, bytes});
    } catch (...) {
      memory_->deallocate(at, bytes, chunk_alignment);
      throw;
    }
    return static_cast<Entry*>(at);
  }

  std::pmr::memory_resource* memory_;
  std::vector<Chunk> chunks_;
  std::array<std::vector<Span>, 32> free_;  // by the power of two that the room reaches
  Entry* next_ = nullptr;                   // the rest of the last chunk
  std::size_t left_ = 0;
  std::size_t chunk_entries_ = 4096;
};

}  // namespace core

