/*
 * Remembers for each row the column of its last live NaN above the diagonal, so the last one in
 * scan order is found without rereading cells. The constructor searches every row; later merges
 * and compactions update the columns, searching again only where needed.
 */
#include "core/nan_cells.h"

#include <cmath>

namespace core {

template <class Value>
NanCells<Value>::NanCells(const GroupMatrix<Value>& groups) : last_column_(groups.width(), none) {
  for (std::size_t r = 0; r < groups.width(); ++r) find_last(groups, r);
}

template <class Value>
void NanCells<Value>::find_last(const GroupMatrix<Value>& groups, std::size_t row) {
  last_column_[row] = none;
  if (!groups.is_live(row)) return;
  // Runs backwards, so the first hit is the last NaN: with width 5 and row 2 it tries columns 4,
  // then 3.
  for (std::size_t c = groups.width(); c-- > row + 1;) {
    if (groups.is_live(c) && std::isnan(groups.upper_cell(row, c))) {
      last_column_[row] = static_cast<std::int64_t>(c);
      return;
    }
  }
}

template <class Value>
std::optional<CellPlace> NanCells<Value>::last() const {
  for (std::size_t r = last_column_.size(); r-- > 0;) {
    if (last_column_[r] != none) return CellPlace{r, static_cast<std::size_t>(last_column_[r])};
  }
  return std::nullopt;
}

template <class Value>
void NanCells<Value>::merged(const GroupMatrix<Value>& groups, std::size_t keep, std::size_t drop,
                             std::span<const Value> joined) {
  const auto keep_column = static_cast<std::int64_t>(keep), drop_column = static_cast<std::int64_t>(drop);
  for (std::size_t r = 0; r < keep; ++r) {
    std::int64_t& last = last_column_[r];
    if (!groups.is_live(r)) continue;
    if (last == drop_column || (last == keep_column && !std::isnan(joined[r]))) {
      find_last(groups, r);
    } else if (std::isnan(joined[r]) && last < keep_column) {
      // With keep 3, a last column of 1 or none becomes 3, while 7 stays.
      last = keep_column;
    }
  }
  // These rows meet column keep only below the diagonal, so just the loss of drop matters.
  for (std::size_t r = keep + 1; r < drop; ++r) {
    if (last_column_[r] == drop_column) find_last(groups, r);
  }
  last_column_[drop] = none;
  find_last(groups, keep);
}

template <class Value>
void NanCells<Value>::compacted(const typename GroupMatrix<Value>::Moves& moves) {
  // Overwrites in place, which relies on live[q] never being less than q.
  for (std::size_t q = 0; q < moves.live.size(); ++q) {
    const std::int64_t column = last_column_[moves.live[q]];
    last_column_[q] = column == none ? none : static_cast<std::int64_t>(moves.new_position[static_cast<std::size_t>(column)]);
  }
  last_column_.resize(moves.live.size());
}

template class NanCells<float>;
template class NanCells<double>;

}  // namespace core
