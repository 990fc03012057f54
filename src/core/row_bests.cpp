#include "core/row_bests.h"

namespace core {

template <class Order>
RowBests<Order>::RowBests(const GroupMatrix& groups)
    : value_(groups.width(), hole), column_(groups.width(), 0), stale_(groups.width(), false) {
  for (std::size_t r = 0; r < groups.width(); ++r) search_row(groups, r);
}

template <class Order>
void RowBests<Order>::search_row(const GroupMatrix& groups, std::size_t row) {
  const float floor = stale_[row] ? value_[row] : Order::unbeatable;
  stale_[row] = false;
  const std::size_t found = last_best_cell<Order>(groups.cells_after(row), groups.width() - row - 1, floor);
  if (found == no_cell) {
    value_[row] = hole;
    return;
  }
  column_[row] = row + 1 + found;
  value_[row] = groups.upper_cell(row, column_[row]);
}

template <class Order>
std::optional<ChosenPair> RowBests<Order>::choose(const GroupMatrix& groups, float start) {
  for (;;) {
    const std::size_t row = last_best_cell<Order>(value_.data(), groups.width(), Order::unbeatable);
    if (row == no_cell) return std::nullopt;
    if (stale_[row]) {
      search_row(groups, row);
      continue;
    }
    if (Order::better(start, value_[row])) return std::nullopt;
    return ChosenPair{row, column_[row], value_[row]};
  }
}

template <class Order>
void RowBests<Order>::compacted(const GroupMatrix::Moves& moves) {
  for (std::size_t q = 0; q < moves.live.size(); ++q) {
    const std::size_t p = moves.live[q];
    value_[q] = value_[p];
    column_[q] = moves.new_position[column_[p]];
    stale_[q] = stale_[p];
  }
}

template class RowBests<SmallestFirst>;
template class RowBests<LargestFirst>;

}  // namespace core
