#include "core/ties.h"

#include <algorithm>
#include <cmath>

#include "core/agglomeration.h"
#include "core/rounding.h"
#include "core/weighted_average.h"

namespace core {
namespace {

// The closest value of a row among the live columns beyond it, the cells
// the searches compare, and how many of them hold it.
template <class Value>
struct RowBestOf {
  Value value = 0;
  std::size_t count = 0;
  std::size_t column = 0;  // the one of them when count is 1; 0 when not known
};

// The cells of a square matrix, merged as the literal merges do.
template <class Value>
class SquareCells {
 public:
  using value_type = Value;
  explicit SquareCells(BasicProximityMatrix<Value> matrix) : matrix_(std::move(matrix)) {}
  std::size_t count() const { return matrix_.count(); }
  Value at(std::size_t row, std::size_t column) const { return matrix_.at(row, column); }
  void merge(LiveGroups& groups, std::size_t keep, std::size_t drop) { merge_groups(matrix_, groups, keep, drop); }

 private:
  BasicProximityMatrix<Value> matrix_;
};

// The cells above the diagonal of a symmetric matrix, row by row: a merge
// makes there the cells the literal merges make above the diagonal, each
// cell below it read from its mirror.
template <class Value>
class CondensedCells {
 public:
  using value_type = Value;
  CondensedCells(std::span<Value> cells, std::size_t count) : cells_(cells), count_(count) {}
  std::size_t count() const { return count_; }
  // Row < column, both from 1.
  Value at(std::size_t row, std::size_t column) const { return cells_[place(row, column)]; }
  void merge(LiveGroups& groups, std::size_t keep, std::size_t drop) {
    const WeightedAverage<Value> average(groups.size_of(keep), groups.size_of(drop));
    for (const std::int32_t live : groups.rows()) {
      const auto k = static_cast<std::size_t>(live);
      if (k == keep || k == drop) continue;
      Value& joined = k < keep ? cells_[place(k, keep)] : cells_[place(keep, k)];
      joined = average(joined, k < drop ? at(k, drop) : at(drop, k));
    }
    groups.join(keep, drop);
  }

 private:
  std::size_t place(std::size_t row, std::size_t column) const {
    return condensed_row_start(row, count_) + (column - row - 1);
  }

  std::span<Value> cells_;
  std::size_t count_;
};

template <class Cells>
class TieFinder {
 public:
  using Value = typename Cells::value_type;
  using RowBest = RowBestOf<Value>;

  TieFinder(Cells matrix, DataKind kind, bool symmetric)
      : matrix_(std::move(matrix)),
        kind_(kind),
        symmetric_(symmetric),
        groups_(matrix_.count()),
        bests_(matrix_.count() + 1),
        seen_at_(matrix_.count() + 1, 0) {
    for (const std::int32_t row : groups_.rows()) recompute(static_cast<std::size_t>(row));
  }

  std::optional<TiedMerge> tie_at(const MergeStep& step, std::size_t listed_pairs) {
    const auto value = static_cast<Value>(step.merge_value);
    std::vector<std::size_t>& tied_rows = tied_rows_;
    tied_rows.clear();
    std::size_t pair_count = 0;
    for (const std::int32_t live : groups_.rows()) {
      const RowBest& best = bests_[static_cast<std::size_t>(live)];
      if (best.count > 0 && best.value == value) {
        tied_rows.push_back(static_cast<std::size_t>(live));
        pair_count += best.count;
      }
    }
    if (pair_count < 2) return std::nullopt;
    TiedMerge tie{step.merge_number, value, pair_count, {}, GroupPair{step.keep_label, step.drop_label}, {}};
    tie.effect = pairs_share_a_group(tied_rows) ? TieEffect::another_tree
                 : symmetric_                   ? TieEffect::same_tree
                                                : TieEffect::perhaps_another_tree;
    for (std::size_t k = 0; k < tied_rows.size() && tie.pairs.size() < listed_pairs; ++k) {
      list_pairs(tied_rows[k], value, listed_pairs, tie.pairs);
    }
    return tie;
  }

  void merge(const MergeStep& step) {
    const auto keep = static_cast<std::size_t>(step.keep_label);
    const auto drop = static_cast<std::size_t>(step.drop_label);
    // The cells above the diagonal that the merge changes or takes away,
    // as they were: (r, keep) for r < keep, (r, drop) for r < drop.
    std::vector<Before>& before = before_;
    before.clear();
    for (const std::int32_t live : groups_.rows()) {
      const auto r = static_cast<std::size_t>(live);
      if (r >= drop) break;
      if (r != keep) before.push_back({r, r < keep ? matrix_.at(r, keep) : Value{0}, matrix_.at(r, drop)});
    }
    matrix_.merge(groups_, keep, drop);
    for (const Before& old : before) {
      RowBest& best = bests_[old.row];
      leave(best, old.at_drop);
      if (old.row < keep) leave(best, old.at_keep);
      if (best.count == 0) {
        recompute(old.row);
      } else if (old.row < keep) {
        enter(best, matrix_.at(old.row, keep), keep);
      }
    }
    recompute(keep);
    bests_[drop] = RowBest{};
  }

 private:
  // A cell above the diagonal that a merge changes or takes away, as it was.
  struct Before {
    std::size_t row;
    Value at_keep, at_drop;
  };

  bool closer(Value a, Value b) const { return kind_ == DataKind::dissimilarity ? a < b : a > b; }

  // The live rows after `row`, in increasing order.
  std::span<const std::int32_t> columns_after(std::size_t row) const {
    const std::vector<std::int32_t>& rows = groups_.rows();
    const auto first = std::upper_bound(rows.begin(), rows.end(), static_cast<std::int32_t>(row));
    return {first, rows.end()};
  }

  void recompute(std::size_t row) {
    RowBest best;
    for (const std::int32_t column : columns_after(row)) {
      const Value cell = matrix_.at(row, static_cast<std::size_t>(column));
      if (best.count == 0 || closer(cell, best.value)) {
        best = RowBest{cell, 1, static_cast<std::size_t>(column)};
      } else if (cell == best.value) {
        ++best.count;
      }
    }
    if (best.count != 1) best.column = 0;
    bests_[row] = best;
  }

  static void leave(RowBest& best, Value value) {
    if (best.count == 0 || value != best.value) return;
    --best.count;
    best.column = 0;
  }

  void enter(RowBest& best, Value value, std::size_t column) {
    if (closer(value, best.value)) {
      best = RowBest{value, 1, column};
    } else if (value == best.value) {
      ++best.count;
      best.column = 0;
    }
  }

  std::size_t only_column(std::size_t row) {
    RowBest& best = bests_[row];
    if (best.column == 0) {
      for (const std::int32_t column : columns_after(row)) {
        if (matrix_.at(row, static_cast<std::size_t>(column)) == best.value) {
          best.column = static_cast<std::size_t>(column);
          break;
        }
      }
    }
    return best.column;
  }

  // Whether a group stands in two of the tied pairs: a row with two tied
  // columns, or a group met again as another pair's row or column.
  bool pairs_share_a_group(const std::vector<std::size_t>& tied_rows) {
    ++epoch_;
    for (const std::size_t row : tied_rows) {
      if (bests_[row].count > 1) return true;
      const std::size_t column = only_column(row);
      if (seen_at_[row] == epoch_ || seen_at_[column] == epoch_) return true;
      seen_at_[row] = seen_at_[column] = epoch_;
    }
    return false;
  }

  void list_pairs(std::size_t row, Value value, std::size_t listed_pairs, std::vector<GroupPair>& pairs) const {
    for (const std::int32_t column : columns_after(row)) {
      if (pairs.size() == listed_pairs) return;
      if (matrix_.at(row, static_cast<std::size_t>(column)) == value) {
        pairs.push_back(GroupPair{static_cast<std::int32_t>(row), column});
      }
    }
  }

  Cells matrix_;
  DataKind kind_;
  bool symmetric_;
  LiveGroups groups_;
  std::vector<RowBest> bests_;       // by row
  std::vector<unsigned> seen_at_;    // by row: the last check that met the group
  unsigned epoch_ = 0;
  // Kept from step to step, so that the replay allocates once.
  std::vector<std::size_t> tied_rows_;
  std::vector<Before> before_;
};

template <class Cells>
std::vector<TiedMerge> replayed_ties(Cells cells, DataKind kind, bool symmetric, std::span<const MergeStep> steps,
                                     std::size_t listed_pairs) {
  TieFinder<Cells> finder(std::move(cells), kind, symmetric);
  std::vector<TiedMerge> ties;
  for (const MergeStep& step : steps) {
    if (std::optional<TiedMerge> tie = finder.tie_at(step, listed_pairs)) ties.push_back(std::move(*tie));
    finder.merge(step);
  }
  return ties;
}

}  // namespace

template <class Value>
std::optional<std::vector<TiedMerge>> tied_merges(BasicProximityMatrix<Value> matrix, DataKind kind,
                                                  std::span<const MergeStep> steps, std::size_t listed_pairs) {
  const NearestRounding rounding;  // its merges are those of the merge loop
  // The merge loop's own test, so that the replay takes the loop's way.
  const OffDiagonal cells = inspect_off_diagonal(matrix);
  if (!cells.finite) return std::nullopt;
  return replayed_ties(SquareCells<Value>(std::move(matrix)), kind, cells.symmetric_bit_for_bit, steps, listed_pairs);
}

template <class Value>
std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<Value> condensed, std::size_t count,
                                                               DataKind kind, std::span<const MergeStep> steps,
                                                               std::size_t listed_pairs) {
  const NearestRounding rounding;
  if (!std::all_of(condensed.begin(), condensed.end(), [](Value cell) { return std::isfinite(cell); })) {
    return std::nullopt;
  }
  return replayed_ties(CondensedCells<Value>(condensed, count), kind, true, steps, listed_pairs);
}

template std::optional<std::vector<TiedMerge>> tied_merges(ProximityMatrix, DataKind, std::span<const MergeStep>,
                                                           std::size_t);
template std::optional<std::vector<TiedMerge>> tied_merges(DoubleProximityMatrix, DataKind,
                                                           std::span<const MergeStep>, std::size_t);
template std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<float>, std::size_t, DataKind,
                                                                        std::span<const MergeStep>, std::size_t);
template std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<double>, std::size_t, DataKind,
                                                                        std::span<const MergeStep>, std::size_t);

}  // namespace core
