#pragma once
// The closest pair without a full scan of the upper triangle per step.
//
// For a matrix whose off-diagonal cells are all finite, the two searches
// come down to "the last cell in scan order holding the best value, if it
// lies within the start value": for finite values the difference taken in
// double is zero exactly when the values are equal and keeps their order.
// Averages of finite values stay finite, so a matrix that starts finite
// stays so for the whole run.
//
// Each live row keeps its best cell: the last live column after it with
// the row's best value. The pair of the search is then the best of the
// last row holding the best of all rows. A merge can only make a row's
// best worse by averaging its best cell or by taking its column away; such
// a row is marked stale and its old best kept as a bound (no cell of the
// row is better), and it is searched again only when it comes first among
// the rows. A stale row that comes first is the chosen one if its search
// finds the bound again; any row ahead of it in scan order with the same
// true best would have the same bound and come first itself. So rows are
// searched only as often as the choice needs, and a row that finds its
// bound again (the common case in a matrix full of ties) stops at the last
// cell holding it.

#include <optional>
#include <vector>

#include "core/agglomeration.h"
#include "core/extreme_search.h"
#include "core/group_matrix.h"

namespace core {

template <class Order>  // SmallestFirst or LargestFirst
class RowBests {
 public:
  // The exact best of every row of `groups`.
  explicit RowBests(const GroupMatrix& groups);

  // The pair the search would choose among the live groups (positions,
  // keep < drop, and the cell's value); none when no cell lies within
  // `start`, which counts as a found value.
  std::optional<ChosenPair> choose(const GroupMatrix& groups, float start);

  // What GroupMatrix::merge(keep, drop, ...) tells, between begin_merge and
  // end_merge.
  void begin_merge(std::size_t keep, std::size_t drop) {
    keep_ = keep;
    drop_ = drop;
  }
  void keep_cell_changed(std::size_t row, float joined);
  void drop_cell_left(std::size_t row) {
    if (column_[row] == drop_) stale_[row] = true;
  }
  void end_merge(const GroupMatrix& groups) {
    value_[drop_] = hole;  // out of every choice
    search_row(groups, keep_);
  }

  // After GroupMatrix::compact made `moves`.
  void compacted(const GroupMatrix::Moves& moves);

 private:
  // The row's exact best, found from its cells (stopping at its bound when
  // it is stale).
  void search_row(const GroupMatrix& groups, std::size_t row);

  // By position: the best value of the row (a bound while stale; a hole
  // for a row out of use and for the last live row, which has no cell
  // after it) and the column that holds it.
  std::vector<float> value_;
  std::vector<std::size_t> column_;
  std::vector<char> stale_;
  std::size_t keep_ = 0, drop_ = 0;
};

// Row `row` < keep: its cell at `keep` now holds `joined`, and its cell at
// `drop` left use.
template <class Order>
void RowBests<Order>::keep_cell_changed(std::size_t row, float joined) {
  float& value = value_[row];
  std::size_t& column = column_[row];
  if (Order::better(joined, value)) {  // better than every other cell of the row
    value = joined;
    column = keep_;
    stale_[row] = false;
  } else if (stale_[row]) {
    // Still no cell better than the bound.
  } else if (column == keep_) {
    // No later column ties with it, so it stays the last best when it stays as good.
    if (joined == value) {
      value = joined;
    } else {
      stale_[row] = true;
    }
  } else if (column == drop_) {
    stale_[row] = true;  // a tie with the joined cell could also lie between keep and drop
  } else if (joined == value && keep_ > column) {
    value = joined;
    column = keep_;
  }
}

extern template class RowBests<SmallestFirst>;
extern template class RowBests<LargestFirst>;

}  // namespace core
