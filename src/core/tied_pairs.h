#pragma once
// The pairs of live groups tied at the best value of a step, found from
// the row bests: for the tie rule `group`, which joins them all, and for
// the replay that names the ties of the rule `last`.

#include <cstddef>
#include <span>

#include "core/extreme_search.h"
#include "core/group_matrix.h"
#include "core/row_bests.h"

namespace core {

// Calls visit(r, c) for every pair of positions r < c whose cell holds
// `value`, rows in increasing order and each row's columns so, given the
// rows whose best value it is (RowBests::rows_at). A row's best cell is
// the last of its value, so the others lie before it: those are looked
// for a vector at a time.
template <class Order, class Value, class Visit>
void for_each_tied_pair(const GroupMatrix<Value>& groups, const RowBests<Order>& bests, Value value,
                        std::span<const std::size_t> rows, const Visit& visit) {
  constexpr std::size_t lanes = lane_count<Value>;
  const ValueLanes<Value> wanted = search_detail::splat(value);
  for (const std::size_t r : rows) {
    const MarkedCells<Value> cells{groups.cells_after(r), groups.marks_after(r)};
    const std::size_t last = bests.best_column(r) - r - 1;
    std::size_t c = 0;
    for (; c + lanes <= last; c += lanes) {
      if (!search_detail::any(cells.lanes(c) == wanted)) continue;
      for (std::size_t l = c; l < c + lanes; ++l) {
        if (cells.at(l) == value) visit(r, r + 1 + l);
      }
    }
    for (; c < last; ++c) {
      if (cells.at(c) == value) visit(r, r + 1 + c);
    }
    visit(r, r + 1 + last);
  }
}

}  // namespace core
