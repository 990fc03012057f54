#pragma once
// Searches of a run of cells for its best value: the last cell of the run
// that holds it, which is where a scan from left to right that takes every
// cell at least as good as the best so far ends. A NaN cell marks a place
// out of use and is never taken (every comparison with a NaN is false).
//
// The searches compare four cells at a time in the vector notation of GCC
// and Clang: a compiler does not turn a scalar search for the least float
// into vector code without leave to reorder float arithmetic. They go
// backwards a chunk at a time, so that a search that knows the best value
// beforehand stops at its last cell; their results are those of the plain
// scan.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if !defined(__GNUC__)
#error "the clustering core needs the vector notation of GCC or Clang"
#endif

namespace core {

using FloatLanes = float __attribute__((vector_size(16)));
using MaskLanes = std::int32_t __attribute__((vector_size(16)));  // all ones where a comparison holds
inline constexpr std::size_t lane_count = 4;

// The order of the proximities of a data kind, through the comparisons the
// searches need (false where a NaN takes part), and the two ends of the
// scale.
struct SmallestFirst {  // dissimilarities
  static bool better(float a, float b) { return a < b; }
  static MaskLanes better(FloatLanes a, FloatLanes b) { return a < b; }
  static MaskLanes at_least_as_good(FloatLanes a, FloatLanes b) { return a <= b; }
  static constexpr float worst = std::numeric_limits<float>::infinity();
  static constexpr float unbeatable = -std::numeric_limits<float>::infinity();
};
struct LargestFirst {  // similarities
  static bool better(float a, float b) { return a > b; }
  static MaskLanes better(FloatLanes a, FloatLanes b) { return a > b; }
  static MaskLanes at_least_as_good(FloatLanes a, FloatLanes b) { return a >= b; }
  static constexpr float worst = -std::numeric_limits<float>::infinity();
  static constexpr float unbeatable = std::numeric_limits<float>::infinity();
};

inline constexpr std::size_t no_cell = static_cast<std::size_t>(-1);

namespace search_detail {

// Cells taken at a time going backwards: enough for the vector loops to
// pay, few enough that a search ending early reads little beyond.
inline constexpr std::size_t chunk = 64;

inline FloatLanes load(const float* cells) {
  FloatLanes lanes;
  std::memcpy(&lanes, cells, sizeof lanes);
  return lanes;
}

inline FloatLanes splat(float value) { return FloatLanes{value, value, value, value}; }

inline bool any(MaskLanes mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

// Where the chunk before `end` begins: whole vectors, down to the few
// cells at the front that do not fill one.
inline std::size_t chunk_begin(std::size_t end, std::size_t count) {
  return end >= chunk + count % lane_count ? end - chunk : count % lane_count;
}

}  // namespace search_detail

// A run of cells as the searches read them: each cell plus the mark of its
// column, 0 for a column in use and NaN for one out of use, so that a cell
// whose column has left use reads as a NaN whatever it holds and a merge
// need not write into it. Adding 0 changes no value (a negative zero
// becomes a positive one, which compares equal to it).
struct MarkedCells {
  const float* cells;
  const float* marks;
  float at(std::size_t c) const { return cells[c] + marks[c]; }
  FloatLanes lanes(std::size_t c) const { return search_detail::load(cells + c) + search_detail::load(marks + c); }
  MarkedCells after(std::size_t skipped) const { return {cells + skipped, marks + skipped}; }
};

namespace search_detail {

// The index of the last of cells[begin, end) equal to `value`, or no_cell.
inline std::size_t last_equal_one_by_one(const MarkedCells& cells, std::size_t begin, std::size_t end, float value) {
  for (std::size_t c = end; c-- > begin;) {
    if (cells.at(c) == value) return c;
  }
  return no_cell;
}

}  // namespace search_detail

// The index of the last of cells[0, count) equal to `value`; no_cell when
// none is.
inline std::size_t last_equal_cell(const MarkedCells& cells, std::size_t count, float value) {
  using namespace search_detail;
  const FloatLanes wanted = splat(value);
  for (std::size_t end = count; end > count % lane_count;) {
    const std::size_t begin = chunk_begin(end, count);
    MaskLanes found{};
    for (std::size_t c = begin; c < end; c += lane_count) found |= cells.lanes(c) == wanted;
    if (any(found)) return last_equal_one_by_one(cells, begin, end, value);
    end = begin;
  }
  return last_equal_one_by_one(cells, 0, count % lane_count, value);
}

// The index of the last of cells[0, count) holding their best value, NaN
// cells left out (the values are finite or NaN); no_cell when all are NaN.
// No cell is better than `floor`, so a cell equal to it is the best and
// the last such cell ends the search; Order::unbeatable when nothing
// bounds the cells.
template <class Order>
std::size_t last_best_cell(const MarkedCells& cells, std::size_t count, float floor) {
  using namespace search_detail;
  const FloatLanes at_floor = splat(floor);
  // Two bests, taking every other vector, so that one comparison need not
  // wait for the one before.
  FloatLanes best[2] = {splat(Order::worst), splat(Order::worst)};
  for (std::size_t end = count; end > count % lane_count;) {
    const std::size_t begin = chunk_begin(end, count);
    MaskLanes found{};
    std::size_t c = begin;
    for (; c + 2 * lane_count <= end; c += 2 * lane_count) {
      const FloatLanes first = cells.lanes(c), second = cells.lanes(c + lane_count);
      best[0] = Order::better(first, best[0]) ? first : best[0];
      best[1] = Order::better(second, best[1]) ? second : best[1];
      found |= (first == at_floor) | (second == at_floor);
    }
    if (c < end) {
      const FloatLanes last = cells.lanes(c);
      best[0] = Order::better(last, best[0]) ? last : best[0];
      found |= last == at_floor;
    }
    if (any(found)) return last_equal_one_by_one(cells, begin, end, floor);
    end = begin;
  }
  if (const std::size_t c = last_equal_one_by_one(cells, 0, count % lane_count, floor); c != no_cell) return c;
  float extreme = Order::worst;
  for (std::size_t c = 0; c < count % lane_count; ++c) {
    extreme = Order::better(cells.at(c), extreme) ? cells.at(c) : extreme;
  }
  for (const FloatLanes& lanes : best) {
    for (std::size_t l = 0; l < lane_count; ++l) extreme = Order::better(lanes[l], extreme) ? lanes[l] : extreme;
  }
  // A finite cell is better than the worst end of the scale.
  return extreme == Order::worst ? no_cell : last_equal_cell(cells, count, extreme);
}

}  // namespace core
