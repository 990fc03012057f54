#pragma once
// Proximities given as pairs of things: the pairs closer than a cutoff, as
// sequence-distance tools write them, with every pair left out standing at
// the cutoff itself.
//
// The pairs are kept in blocks of a fixed size, so that a list of a
// hundred million pairs grows without ever being copied whole (a copy
// would hold it twice for a moment) and gives its memory back block by
// block as it is consumed. A block is large enough that the C library
// maps it on its own and returns it to the system when it is freed; its
// pages are not touched before pairs are written to them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace core {

template <class Value>
struct ThingPair {
  std::int32_t first;  // things counted from 1
  std::int32_t second;
  Value value;
};

template <class Value>
class ThingPairs {
 public:
  static constexpr std::size_t block_size = std::size_t{1} << 22;

  void push_back(const ThingPair<Value>& pair) {
    if (size_ % block_size == 0) blocks_.emplace_back(new ThingPair<Value>[block_size]);
    blocks_.back()[size_ % block_size] = pair;
    ++size_;
  }
  std::size_t size() const { return size_; }
  const ThingPair<Value>& operator[](std::size_t index) const {
    return blocks_[index / block_size][index % block_size];
  }
  std::size_t block_count() const { return blocks_.size(); }
  // Pairs [block * block_size, min(size, (block + 1) * block_size)).
  const ThingPair<Value>* block(std::size_t block) const { return blocks_[block].get(); }
  std::size_t pairs_in_block(std::size_t block) const {
    return block + 1 < blocks_.size() ? block_size : size_ - block * block_size;
  }
  void release_block(std::size_t block) { blocks_[block].reset(); }
  // Appends the pairs of `other`, emptying it.
  void append(ThingPairs&& other) {
    for (std::size_t b = 0; b < other.block_count(); ++b) {
      const ThingPair<Value>* const pairs = other.block(b);
      for (std::size_t i = 0; i < other.pairs_in_block(b); ++i) push_back(pairs[i]);
      other.release_block(b);
    }
    other = ThingPairs{};
  }

 private:
  std::vector<std::unique_ptr<ThingPair<Value>[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace core
