#include "core/row_bests.h"

#include <algorithm>
#include <bit>

#include "core/row_bands.h"
#include "core/row_best.h"

namespace core {

namespace {

// A row search shared by the team pays from some thousands of cells: the
// cells lie along the row, so a member searches them many times faster
// than it walks down a column.
constexpr std::size_t cells_a_row_per_walked_row = 4;

// The last of cells[0, count) holding their best value, as
// last_best_cell<Order> finds it, the parts searched by the team's members:
// the best of a part found last wins.
template <class Order, class Value = typename Order::value_type>
std::size_t last_best_cell_shared(ThreadTeam& team, std::span<std::size_t> part_best, const MarkedCells<Value>& cells,
                                  std::size_t count, Value floor) {
  const std::size_t parts = part_best.size();
  team.run(parts, [&](std::size_t part) {
    const Band band = equal_band(count, parts, part);
    const std::size_t found = last_best_cell<Order>(cells.after(band.first), band.last - band.first, floor);
    part_best[part] = found == no_cell ? no_cell : band.first + found;
  });
  std::size_t best = no_cell;
  for (const std::size_t found : part_best) {
    if (found != no_cell && (best == no_cell || !Order::better(cells.at(best), cells.at(found)))) best = found;
  }
  return best;
}

}  // namespace

template <class Order>
RowBests<Order>::RowBests(const GroupMatrix<Value>& groups)
    : tournament_(groups.width()),
      value_(tournament_.leaves(), Order::worst),
      column_(value_.size(), stale_column),
      part_best_(groups.sharing().team != nullptr ? groups.sharing().team->parts() : 0) {
  for_each_band(groups.width(), groups.sharing().team, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) search_row(groups, r, Order::unbeatable, Alone::yes);
  });
  replay_all();
}

template <class Order>
void RowBests<Order>::search_row(const GroupMatrix<Value>& groups, std::size_t row, Value floor, Alone alone) {
  const MarkedCells<Value> cells{groups.cells_after(row), groups.marks_after(row)};
  const std::size_t count = groups.width() - row - 1;
  const WalkSharing& sharing = groups.sharing();
  const std::size_t found =
      alone == Alone::no && sharing.team != nullptr && count >= cells_a_row_per_walked_row * sharing.shortest_walk
          ? last_best_cell_shared<Order>(*sharing.team, part_best_, cells, count, floor)
          : last_best_cell<Order>(cells, count, floor);
  if (found == no_cell) {
    value_[row] = Order::worst;
    column_[row] = stale_column;
    return;
  }
  column_[row] = static_cast<Column>(row + 1 + found);
  value_[row] = groups.upper_cell(row, row + 1 + found);
}

template <class Order>
std::optional<ChosenPair> RowBests<Order>::choose(const GroupMatrix<Value>& groups, Value start) {
  for (;;) {
    const std::size_t row = tournament_.winner();
    if (value_[row] == Order::worst) return std::nullopt;  // no live pair
    if (column_[row] == stale_column) {
      search_row(groups, row, value_[row]);
      replay_from(row);
      continue;
    }
    if (Order::better(start, value_[row])) return std::nullopt;
    return ChosenPair{row, static_cast<std::size_t>(column_[row]), value_[row]};
  }
}

template <class Order>
std::optional<ChosenPair> RowBests<Order>::choose_after(const GroupMatrix<Value>& groups, std::size_t row,
                                                        std::size_t column) {
  std::optional<ChosenPair> chosen;
  const std::size_t tail = groups.width() - column - 1;
  const MarkedCells<Value> after = MarkedCells<Value>{groups.cells_after(row), groups.marks_after(row)}.after(column - row);
  if (const std::size_t found = last_best_cell<Order>(after, tail, Order::unbeatable); found != no_cell) {
    // The cell as it is: adding its mark would turn a -0 into a +0.
    chosen = ChosenPair{row, column + 1 + found, static_cast<double>(groups.upper_cell(row, column + 1 + found))};
  }
  // Each later row with cells; a later one wins a tie, as in the scan.
  for (std::size_t r = row + 1; r < groups.width(); ++r) {
    if (column_[r] == stale_column && value_[r] != Order::worst) {
      search_row(groups, r, value_[r]);
      replay_from(r);
    }
    if (column_[r] == stale_column) continue;
    if (!chosen || !Order::better(static_cast<Value>(chosen->merge_value), value_[r])) {
      chosen = ChosenPair{r, static_cast<std::size_t>(column_[r]), static_cast<double>(value_[r])};
    }
  }
  return chosen;
}

// Down the tournament, through the matches won at `value`. A stale row met
// there is searched, and its replay can only make the matches above it
// worse.
template <class Order>
void RowBests<Order>::rows_at(const GroupMatrix<Value>& groups, Value value, std::vector<std::size_t>& rows) {
  const std::size_t first = rows.size();
  tournament_.for_each_row_at(value, descent_, [&](std::size_t r) {
    if (column_[r] == stale_column) {
      search_row(groups, r, value);
      replay_from(r);
      if (value_[r] != value || column_[r] == stale_column) return;
    }
    rows.push_back(r);
  });
  std::sort(rows.begin() + static_cast<std::ptrdiff_t>(first), rows.end());
}

// As merged() for several dropped groups at once.
template <class Order>
void RowBests<Order>::joined(const GroupMatrix<Value>& groups, std::size_t keep, std::span<const std::size_t> drops,
                             std::span<const Value> joined) {
  dropped_.resize(value_.size(), false);
  for (const std::size_t drop : drops) dropped_[drop] = true;
  auto at_drop = [&](Column column) { return column != stale_column && dropped_[static_cast<std::size_t>(column)]; };
  const auto keep_column = static_cast<Column>(keep);
  for (std::size_t r = 0; r < keep; ++r) {
    if (core::take_joined_cell<Order>(value_[r], column_[r], joined[r], keep_column, at_drop)) replay_from(r);
  }
  for (std::size_t r = keep + 1; r < drops.back(); ++r) lose_columns(column_[r], at_drop);
  for (const std::size_t drop : drops) {
    value_[drop] = Order::worst;
    column_[drop] = stale_column;
    replay_from(drop);
    dropped_[drop] = false;
  }
  search_row(groups, keep, Order::unbeatable);
  replay_from(keep);
}

template <class Order>
void RowBests<Order>::merged(const GroupMatrix<Value>& groups, std::size_t keep, std::size_t drop,
                             std::span<const Value> joined) {
  keep_cells_changed(keep, drop, joined);
  // The rows between lose the dropped column and see the kept one not at all.
  const auto drop_column = static_cast<Column>(drop);
  for (std::size_t r = keep + 1; r < drop; ++r) lose_columns(column_[r], [&](Column c) { return c == drop_column; });
  value_[drop] = Order::worst;
  column_[drop] = stale_column;
  replay_from(drop);
  search_row(groups, keep, Order::unbeatable);  // every cell of the row changed
  replay_from(keep);
}

// Rows before `keep`: their cell at `keep` now holds joined[r] (a hole for
// a row out of use), and their cell at `drop` left use. Most rows have
// their best elsewhere, better than the joined cell, and need nothing;
// they are passed over four at a time.
template <class Order>
void RowBests<Order>::keep_cells_changed(std::size_t keep, std::size_t drop, std::span<const Value> joined) {
  using LaneColumns = MaskLanes<Value>;
  const auto keep_column = static_cast<Column>(keep), drop_column = static_cast<Column>(drop);
  constexpr std::size_t lanes = lane_count<Value>;
  const auto keeps = search_detail::filled<LaneColumns>(keep_column);
  const auto drops = search_detail::filled<LaneColumns>(drop_column);
  std::size_t r = 0;
  for (; r + lanes <= keep; r += lanes) {
    ValueLanes<Value> values, cells;
    LaneColumns columns;
    std::memcpy(&values, value_.data() + r, sizeof values);
    std::memcpy(&cells, joined.data() + r, sizeof cells);
    std::memcpy(&columns, column_.data() + r, sizeof columns);
    const MaskLanes<Value> concerned = Order::at_least_as_good(cells, values) | (columns == keeps) | (columns == drops);
    if (!search_detail::any(concerned)) continue;
    for (std::size_t l = 0; l < lanes; ++l) {
      if (concerned[l] != 0) take_joined_cell(r + l, joined[r + l], keep_column, drop_column);
    }
  }
  for (; r < keep; ++r) take_joined_cell(r, joined[r], keep_column, drop_column);
}

// The rule of core/row_best.h for a row before `keep`, with its one
// dropped column.
template <class Order>
void RowBests<Order>::take_joined_cell(std::size_t row, Value joined, Column keep, Column drop) {
  if (core::take_joined_cell<Order>(value_[row], column_[row], joined, keep, [drop](Column c) { return c == drop; })) {
    replay_from(row);
  }
}

template <class Order>
void RowBests<Order>::replay_all() {
  tournament_.replay_all([this](std::size_t p) { return value_[p]; });
}

template <class Order>
void RowBests<Order>::compacted(const GroupMatrix<Value>& groups, const typename GroupMatrix<Value>::Moves& moves) {
  for (std::size_t q = 0; q < moves.live.size(); ++q) {
    const std::size_t p = moves.live[q];
    value_[q] = value_[p];
    column_[q] = column_[p] == stale_column
                     ? Column{stale_column}
                     : static_cast<Column>(moves.new_position[static_cast<std::size_t>(column_[p])]);
  }
  for (std::size_t p = groups.width(); p < value_.size(); ++p) {
    value_[p] = Order::worst;
    column_[p] = stale_column;
  }
  replay_all();
}

template class RowBests<SmallestFirst<float>>;
template class RowBests<LargestFirst<float>>;
template class RowBests<SmallestFirst<double>>;
template class RowBests<LargestFirst<double>>;

}  // namespace core
