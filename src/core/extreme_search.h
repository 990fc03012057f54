#pragma once
// Searches of a run of cells for its best value: the last cell of the run
// that holds it, which is where a scan from left to right that takes every
// cell at least as good as the best so far ends. A NaN cell marks a place
// out of use and is never taken (every comparison with a NaN is false).
//
// The searches compare 16 bytes of cells at a time (core/cell_lanes.h),
// in the order of the data kind (core/proximity_order.h). They go
// backwards a chunk at a time, so that a search that knows the best value
// beforehand stops at its last cell; their results are those of the plain
// scan.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cell_lanes.h"
#include "core/proximity_order.h"

namespace core {

inline constexpr std::size_t no_cell = static_cast<std::size_t>(-1);

namespace search_detail {

// Cells taken at a time going backwards: enough for the vector loops to
// pay, few enough that a search ending early reads little beyond.
inline constexpr std::size_t chunk = 64;

template <class Value>
ValueLanes<Value> load(const Value* cells) {
  ValueLanes<Value> lanes;
  std::memcpy(&lanes, cells, sizeof lanes);
  return lanes;
}

// Every lane holding `value` (the vector type of cells, of masks or of
// columns as wide as a cell).
template <class Vector, class Scalar>
Vector filled(Scalar value) {
  Vector lanes;
  for (std::size_t l = 0; l < sizeof lanes / sizeof lanes[0]; ++l) lanes[l] = value;
  return lanes;
}
template <class Value>
ValueLanes<Value> splat(Value value) {
  return filled<ValueLanes<Value>>(value);
}

template <class Mask>
bool any(Mask mask) {
  // As two 64-bit halves: two moves out of the register, not one a lane.
  static_assert(sizeof mask == 2 * sizeof(std::uint64_t));
  std::uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Where the chunk before `end` begins: whole vectors, down to the few
// cells at the front that do not fill one.
template <class Value>
std::size_t chunk_begin(std::size_t end, std::size_t count) {
  constexpr std::size_t lanes = lane_count<Value>;
  return end >= chunk + count % lanes ? end - chunk : count % lanes;
}

}  // namespace search_detail

// A run of cells as the searches read them: each cell plus the mark of its
// column, 0 for a column in use and NaN for one out of use, so that a cell
// whose column has left use reads as a NaN whatever it holds and a merge
// need not write into it. Adding 0 changes no value (a negative zero
// becomes a positive one, which compares equal to it).
template <class Value>
struct MarkedCells {
  using value_type = Value;
  const Value* cells;
  const Value* marks;
  Value at(std::size_t c) const { return cells[c] + marks[c]; }
  ValueLanes<Value> lanes(std::size_t c) const {
    return search_detail::load(cells + c) + search_detail::load(marks + c);
  }
  MarkedCells after(std::size_t skipped) const { return {cells + skipped, marks + skipped}; }
};

namespace search_detail {

// The index of the last of cells[begin, end) equal to `value`, or no_cell.
template <class Value>
std::size_t last_equal_one_by_one(const MarkedCells<Value>& cells, std::size_t begin, std::size_t end, Value value) {
  for (std::size_t c = end; c-- > begin;) {
    if (cells.at(c) == value) return c;
  }
  return no_cell;
}

}  // namespace search_detail

namespace search_detail {

// The index of the last of cells[begin, end) equal to `value`, or no_cell:
// a vector at a time from the end, then the cells of the vector that holds
// it. `end - begin` is a whole number of vectors, or fewer cells than one.
template <class Value>
std::size_t last_equal_in(const MarkedCells<Value>& cells, std::size_t begin, std::size_t end, Value value) {
  constexpr std::size_t lanes = lane_count<Value>;
  const ValueLanes<Value> wanted = splat(value);
  for (; end >= begin + lanes; end -= lanes) {
    if (any(cells.lanes(end - lanes) == wanted)) return last_equal_one_by_one(cells, end - lanes, end, value);
  }
  return last_equal_one_by_one(cells, begin, end, value);
}

// The best of the lanes, none of which is NaN.
template <class Order, class Value = typename Order::value_type>
Value best_lane(ValueLanes<Value> lanes) {
  Value best = lanes[0];
  for (std::size_t l = 1; l < lane_count<Value>; ++l) best = Order::better(lanes[l], best) ? lanes[l] : best;
  return best;
}

}  // namespace search_detail

// The index of the last of cells[0, count) holding their best value, NaN
// cells left out, and so are cells at Order::worst; no_cell when all are.
// No cell is better than `floor`, so a cell equal to it is the best and
// the last such cell ends the search; Order::unbeatable when nothing
// bounds the cells.
//
// One pass, a chunk at a time from the end: each chunk's best value, and
// the chunk where the best of all was met first (the later of two chunks
// of one value); only that chunk is read again, for the place of the cell.
template <class Order, class Value = typename Order::value_type>
std::size_t last_best_cell(const MarkedCells<Value>& cells, std::size_t count, Value floor) {
  using namespace search_detail;
  constexpr std::size_t lanes = lane_count<Value>;
  // Eight cells a step, in as many bests as that takes vectors (two of
  // floats, four of doubles), so that one comparison need not wait for the
  // one before.
  constexpr std::size_t ways = 8 / lanes;
  const std::size_t front = count % lanes;
  Value best = Order::worst;
  std::size_t best_begin = 0, best_end = 0;
  for (std::size_t end = count; end > front;) {
    const std::size_t begin = chunk_begin<Value>(end, count);
    ValueLanes<Value> chunk_best[ways];
    for (ValueLanes<Value>& lanes_best : chunk_best) lanes_best = splat(Order::worst);
    std::size_t c = begin;
    for (; c + ways * lanes <= end; c += ways * lanes) {
      for (std::size_t w = 0; w < ways; ++w) {
        const ValueLanes<Value> next = cells.lanes(c + w * lanes);
        chunk_best[w] = Order::better(next, chunk_best[w]) ? next : chunk_best[w];
      }
    }
    for (; c < end; c += lanes) {
      const ValueLanes<Value> last = cells.lanes(c);
      chunk_best[0] = Order::better(last, chunk_best[0]) ? last : chunk_best[0];
    }
    for (std::size_t w = 1; w < ways; ++w) {
      chunk_best[0] = Order::better(chunk_best[w], chunk_best[0]) ? chunk_best[w] : chunk_best[0];
    }
    const Value found = best_lane<Order>(chunk_best[0]);
    if (found == floor) return last_equal_in(cells, begin, end, floor);
    if (Order::better(found, best)) {
      best = found;
      best_begin = begin;
      best_end = end;
    }
    end = begin;
  }
  Value front_best = Order::worst;
  for (std::size_t c = 0; c < front; ++c) {
    front_best = Order::better(cells.at(c), front_best) ? cells.at(c) : front_best;
  }
  if (Order::better(front_best, best)) {
    best = front_best;
    best_begin = 0;
    best_end = front;
  }
  // A finite cell is better than the worst end of the scale.
  return best == Order::worst ? no_cell : last_equal_in(cells, best_begin, best_end, best);
}

}  // namespace core
