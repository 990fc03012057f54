#pragma once
// A row's best cell, as both engines keep it for the tournament: the best
// value among the row's cells after the diagonal and the last column that
// holds it. A merge makes a row's best worse only by averaging its best
// cell or by taking its column away; such a row is not searched at once
// but becomes stale: its column is the stale mark and its value a bound
// (no cell of the row is better), until the tournament needs its exact
// best. These are the rules by which a row's best takes a merge without
// a search.

namespace core {

// The column of a stale row, and of a row that has no cell after it.
inline constexpr int stale_column = -1;

// Row `row` < keep after a merge: its cell at column `keep` holds
// `joined`, the cell of the joined group, and its cells at the columns for
// which left_use(column) holds (a stale column never asked) are out of
// use. Returns whether its value became better, which the tournament must
// be told; any other change leaves its value as good as it was.
template <class Order, class Column, class LeftUse>
bool take_joined_cell(typename Order::value_type& value, Column& column, typename Order::value_type joined,
                      Column keep, const LeftUse& left_use) {
  if (Order::better(joined, value)) {  // better than every other cell of the row
    value = joined;
    column = keep;
    return true;
  }
  if (column == stale_column) {
    // Still no cell better than the bound (a row out of use has a hole).
  } else if (column == keep) {
    // No later column ties with it, so it stays the last best when it stays as good.
    if (joined == value) {
      value = joined;
    } else {
      column = stale_column;
    }
  } else if (left_use(column)) {
    column = stale_column;  // a tie with the joined cell could also lie between keep and that column
  } else if (joined == value && keep > column) {
    value = joined;
    column = keep;
  }
  return false;
}

// A row after `keep` sees the joined cell in the keep group's own row: it
// only loses the columns that left use (left_use(stale_column) is false).
template <class Column, class LeftUse>
void lose_columns(Column& column, const LeftUse& left_use) {
  column = left_use(column) ? Column{stale_column} : column;
}

}  // namespace core
