#pragma once
// The closest pair without a full scan of the upper triangle per step.
//
// For a matrix whose off-diagonal cells are all finite, the two searches
// come down to "the last cell in scan order holding the best value, if it
// lies within the start value": for finite values the difference taken in
// double is zero exactly when the values are equal and keeps their order.
// Averages of finite values stay finite, so a matrix that starts finite
// stays so for the whole run. The same holds of the NaN and infinite
// values whose tests keep to that rule, and choose_after gives the scan
// that goes on after a NaN similarity (see row_bests_fit in merge_loop.cpp).
//
// Each live row keeps its best cell (core/row_best.h): the last live
// column after it with the row's best value. The rows play a tournament
// (core/row_tournament.h); its winner is the row of the chosen pair, and
// the row's best cell is the pair.
//
// A row whose best a merge made worse becomes stale (core/row_best.h).
// When a stale row wins the tournament it is searched and the tournament
// replayed. When a row that is not stale wins, it is the right one: every
// other row's true best is at most as good as its value or bound, and a
// later row's is worse. So a row is searched only when the choice needs
// it, and a search that meets its bound again (the common case in a
// matrix full of ties) stops at the last cell holding it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/agglomeration.h"
#include "core/extreme_search.h"
#include "core/group_matrix.h"
#include "core/row_tournament.h"

namespace core {

template <class Order>  // SmallestFirst or LargestFirst, of the cells' type
class RowBests {
 public:
  using Value = typename Order::value_type;

  // The exact best of every row of `groups`, found by the team that
  // shares its walks (or by the calling thread).
  explicit RowBests(const GroupMatrix<Value>& groups);

  // The pair the search would choose among the live groups (positions,
  // keep < drop, and the cell's value); none when no cell lies within
  // `start`, which counts as a found value.
  std::optional<ChosenPair> choose(const GroupMatrix<Value>& groups, Value start);

  // The pair of the scan that starts after cell (row, column) and takes
  // its first cell whatever it holds, as the legacy rules scan the cells
  // after a NaN similarity: the last cell of the best value among the
  // row's cells after the column and the rows after it, none of which may
  // be NaN; none when no live cell lies after it.
  std::optional<ChosenPair> choose_after(const GroupMatrix<Value>& groups, std::size_t row, std::size_t column);

  // The rows whose best value is `value`, the best of all as choose() last
  // found it, in increasing order: a stale row whose bound is `value` is
  // searched first. For the group rule, which joins every pair at the best
  // value.
  void rows_at(const GroupMatrix<Value>& groups, Value value, std::vector<std::size_t>& rows);
  // The column of a row's best cell, the last of its value (a row that is
  // not stale).
  std::size_t best_column(std::size_t row) const { return static_cast<std::size_t>(column_[row]); }

  // After GroupMatrix::join(keep, drops, column, joined).
  void joined(const GroupMatrix<Value>& groups, std::size_t keep, std::span<const std::size_t> drops,
              std::span<const Value> joined);

  // After GroupMatrix::merge(keep, drop, joined).
  void merged(const GroupMatrix<Value>& groups, std::size_t keep, std::size_t drop, std::span<const Value> joined);

  // After GroupMatrix::compact made `moves`.
  void compacted(const GroupMatrix<Value>& groups, const typename GroupMatrix<Value>::Moves& moves);

 private:
  // As wide as a cell, to share its masks; stale_column for a stale row,
  // a row out of use and the last live row (which has no cell after it;
  // its value is Order::worst).
  using Column = typename Lanes<Value>::Integer;

  // The row's exact best, found from its cells, none of which is better
  // than `floor` (its bound when it is stale, else Order::unbeatable). A
  // long row is searched by the team, unless the search is already part
  // of a pass of the team's.
  enum class Alone { no, yes };
  void search_row(const GroupMatrix<Value>& groups, std::size_t row, Value floor, Alone alone = Alone::no);
  void keep_cells_changed(std::size_t keep, std::size_t drop, std::span<const Value> joined);
  void take_joined_cell(std::size_t row, Value joined, Column keep, Column drop);

  void replay_from(std::size_t row) { tournament_.replay_from(row, value_[row]); }
  void replay_all();

  // By position, up to the tournament's leaves: the best value of the row
  // (a bound while stale; Order::worst for a row without cells) and the
  // column that holds it.
  RowTournament<Order> tournament_;
  std::vector<Value> value_;
  std::vector<Column> column_;
  // The last best cell of each part of a search shared by the team.
  std::vector<std::size_t> part_best_;
  // The nodes still to visit in rows_at.
  std::vector<std::size_t> descent_;
  // By position, during joined(): whether the group was joined into another.
  std::vector<bool> dropped_;
};

}  // namespace core
