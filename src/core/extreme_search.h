#pragma once
// Searches of a run of cells for its best value: the last cell of the run
// that holds it, which is where a scan from left to right that takes every
// cell at least as good as the best so far ends. A NaN cell marks a place
// out of use and is never taken.
//
// The searches go backwards a block of cells at a time, with one best per
// lane of the block, so that the compiler can keep a block in vector
// registers; the results are those of the plain scan.

#include <cstddef>
#include <limits>

namespace core {

// The order of the proximities of a data kind, through the one comparison
// the searches need, and the two ends of the scale.
struct SmallestFirst {  // dissimilarities
  static bool better(float a, float b) { return a < b; }
  static constexpr float worst = std::numeric_limits<float>::infinity();
  static constexpr float unbeatable = -std::numeric_limits<float>::infinity();
};
struct LargestFirst {  // similarities
  static bool better(float a, float b) { return a > b; }
  static constexpr float worst = -std::numeric_limits<float>::infinity();
  static constexpr float unbeatable = std::numeric_limits<float>::infinity();
};

inline constexpr std::size_t no_cell = static_cast<std::size_t>(-1);

namespace search_detail {

inline constexpr std::size_t lanes = 16;

inline bool block_holds(const float* block, float value) {
  bool found = false;
  for (std::size_t l = 0; l < lanes; ++l) found |= block[l] == value;
  return found;
}

}  // namespace search_detail

// The index of the last of cells[0, count) equal to `value`; no_cell when
// none is.
inline std::size_t last_equal_cell(const float* cells, std::size_t count, float value) {
  using search_detail::lanes;
  std::size_t end = count;
  for (; end >= lanes; end -= lanes) {
    const float* block = cells + (end - lanes);
    if (!search_detail::block_holds(block, value)) continue;
    for (std::size_t l = lanes; l-- > 0;) {
      if (block[l] == value) return end - lanes + l;
    }
  }
  for (std::size_t c = end; c-- > 0;) {
    if (cells[c] == value) return c;
  }
  return no_cell;
}

// The index of the last of cells[0, count) holding their best value, NaN
// cells left out (the values are finite or NaN); no_cell when all are NaN.
// No cell is better than `floor`, so a cell equal to it is the best and
// the last such cell ends the search; Order::unbeatable when nothing
// bounds the cells.
template <class Order>
std::size_t last_best_cell(const float* cells, std::size_t count, float floor) {
  using search_detail::lanes;
  float best[lanes];
  for (float& lane : best) lane = Order::worst;
  std::size_t end = count;
  for (; end >= lanes; end -= lanes) {
    const float* block = cells + (end - lanes);
    if (search_detail::block_holds(block, floor)) return end - lanes + last_equal_cell(block, lanes, floor);
    for (std::size_t l = 0; l < lanes; ++l) best[l] = Order::better(block[l], best[l]) ? block[l] : best[l];
  }
  for (std::size_t c = end; c-- > 0;) {
    if (cells[c] == floor) return c;
    best[0] = Order::better(cells[c], best[0]) ? cells[c] : best[0];
  }
  float extreme = Order::worst;
  for (const float lane : best) extreme = Order::better(lane, extreme) ? lane : extreme;
  // A finite cell is better than the worst end of the scale.
  return extreme == Order::worst ? no_cell : last_equal_cell(cells, count, extreme);
}

}  // namespace core
