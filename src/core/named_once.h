#pragma once
// Which things a list of the sparse loop named before.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// The things one list names, each once: a table of open addressing at
// least twice as long as the list, kept from list to list, so that the
// sparse loop's check for pairs given twice takes memory of the longest
// list, not a table of all the things for each thread.
class NamedOnce {
 public:
  // Starts a list that names at most `entries` things (at least 1).
  void start(std::size_t entries) {
    const auto bits = static_cast<unsigned>(std::bit_width(2 * entries - 1));
    mask_ = (std::size_t{1} << bits) - 1;
    shift_ = 32 - bits;
    if (slots_.size() <= mask_) slots_.resize(mask_ + 1);
    std::fill_n(slots_.begin(), mask_ + 1, 0);
  }
  // Whether the list named `group` before.
  bool named_again(std::uint32_t group) {
    const std::uint32_t key = group + 1;  // 0: a free slot
    for (std::size_t slot = (key * std::uint32_t{0x9E3779B1}) >> shift_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == key) return true;
      if (slots_[slot] == 0) {
        slots_[slot] = key;
        return false;
      }
    }
  }

 private:
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 32;
};

}  // namespace core
