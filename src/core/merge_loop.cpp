#include "core/merge_loop.h"

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/group_matrix.h"
#include "core/nan_cells.h"
#include "core/rounding.h"
#include "core/row_bands.h"
#include "core/row_bests.h"
#include "core/tied_groups.h"

namespace core {
namespace {

// Whether the loop goes on after step `merge_number`.
bool goes_on(const MergeWatch& watch, std::int32_t merge_number, std::size_t n, MergeRun& run) {
  if (!watch || watch(merge_number, static_cast<std::int32_t>(n - 1))) return true;
  run.stopped = true;
  return false;
}

// The searches as written, over the live rows: for matrices whose NaNs or
// infinities off the diagonal get a meaning from the searches' tests that
// the row bests do not give them (see row_bests_fit). A full scan per step.
template <class Value>
void run_on_full_scans(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, const MergeWatch& watch,
                       MergeRun& run) {
  const std::size_t n = matrix.count();
  LiveGroups groups(n);
  for (std::int32_t merge_number = 1; static_cast<std::size_t>(merge_number) <= n - 1; ++merge_number) {
    const std::optional<ChosenPair> pair = find_closest_pair(matrix, groups, kind, limits);
    if (!pair) {
      run.stuck_merge = merge_number;
      return;
    }
    merge_groups(matrix, groups, pair->keep_row, pair->drop_row);
    run.steps.push_back(MergeStep{static_cast<std::int32_t>(pair->keep_row), static_cast<std::int32_t>(pair->drop_row),
                                  groups.size_of(pair->keep_row), merge_number, pair->merge_value});
    if (!goes_on(watch, merge_number, n, run)) return;
  }
}

// The same steps through the row bests, for a matrix finite off the
// diagonal or holding only the non-finite values that row_bests_fit lets
// through.
template <class Order, class Value = typename Order::value_type>
void run_on_row_bests(GroupMatrix<Value>& groups, Value start, bool nan_similarities, const MergeWatch& watch,
                      MergeRun& run) {
  const std::size_t n = groups.width();
  RowBests<Order> bests(groups);
  // NaN similarities: the scan takes the last one it meets and goes on
  // from the cell after it, whatever that holds.
  std::optional<NanCells<Value>> nans;
  if (nan_similarities) nans.emplace(groups);
  auto choose = [&]() -> std::optional<ChosenPair> {
    const std::optional<CellPlace> nan = nans ? nans->last() : std::nullopt;
    if (!nan) return bests.choose(groups, start);
    if (std::optional<ChosenPair> after = bests.choose_after(groups, nan->row, nan->column)) return after;
    return ChosenPair{nan->row, nan->column, static_cast<double>(groups.upper_cell(nan->row, nan->column))};
  };
  // Set up before the first merge, so that the merges allocate nothing.
  typename GroupMatrix<Value>::Moves moves;
  moves.live.reserve(n);
  moves.new_position.reserve(n);
  std::vector<Value> joined(n);
  for (std::int32_t merge_number = 1; static_cast<std::size_t>(merge_number) <= n - 1; ++merge_number) {
    const std::optional<ChosenPair> pair = choose();
    if (!pair) {
      run.stuck_merge = merge_number;
      return;
    }
    const std::size_t keep = pair->keep_row, drop = pair->drop_row;
    const std::int32_t drop_label = groups.label(drop);
    groups.merge(keep, drop, joined);
    bests.merged(groups, keep, drop, joined);
    if (nans) nans->merged(groups, keep, drop, joined);
    run.steps.push_back(MergeStep{groups.label(keep), drop_label, groups.size(keep), merge_number, pair->merge_value});
    if (groups.worth_compacting()) {
      groups.compact(moves);
      bests.compacted(groups, moves);
      if (nans) nans->compacted(moves);
    }
    if (!goes_on(watch, merge_number, n, run)) return;
  }
}

template <class Value>
void run_on_groups(GroupMatrix<Value>& groups, DataKind kind, Limits limits, bool nan_similarities,
                   const MergeWatch& watch, TieRule rule, MergeRun& run) {
  const Value start = start_of_search<Value>(kind, limits);
  if (rule == TieRule::group) {
    if (kind == DataKind::dissimilarity) {
      run_tied_groups<SmallestFirst<Value>>(groups, start, watch, run);
    } else {
      run_tied_groups<LargestFirst<Value>>(groups, start, watch, run);
    }
  } else if (kind == DataKind::dissimilarity) {
    run_on_row_bests<SmallestFirst<Value>>(groups, start, false, watch, run);
  } else {
    run_on_row_bests<LargestFirst<Value>>(groups, start, nan_similarities, watch, run);
  }
}

// The kinds of values off the diagonal that are not finite.
struct NonFiniteValues {
  bool nan = false;
  bool positive_infinity = false;
  bool negative_infinity = false;
};

template <class Value>
NonFiniteValues non_finite_values(const BasicProximityMatrix<Value>& matrix) {
  NonFiniteValues found;
  const std::size_t n = matrix.count();
  for (std::size_t r = 1; r <= n; ++r) {
    const std::span<const Value> row = matrix.row(r);
    for (std::size_t c = 1; c <= n; ++c) {
      const Value cell = row[c - 1];
      if (c == r || std::isfinite(cell)) continue;
      found.nan |= std::isnan(cell);
      found.positive_infinity |= cell > 0;
      found.negative_infinity |= cell < 0;
    }
  }
  return found;
}

// Whether the row bests make the steps of the searches as written on a
// matrix that is not finite. They take no NaN and no cell at the worst
// end of the scale, and otherwise the last cell of the best value: as the
// scans do with NaN and +inf dissimilarities (never taken), and with
// similarities of one infinite sign (+inf ranks above every value, ties
// going to the last; -inf is never taken within the legacy limits). NaN
// similarities take the NaN cells followed as well (NanCells). Averages
// keep to these kinds of values. The scans alone give the steps where a
// -inf dissimilarity is met (the first of several wins), a -inf similarity
// without limits, or -inf among similarities with NaN or +inf (whose
// average with -inf is a NaN).
struct RowBestsFit {
  bool fit;               // the row bests take the scans' steps
  bool nan_similarities;  // with the NaN cells followed
};

template <class Value>
RowBestsFit row_bests_fit(const BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits) {
  const NonFiniteValues found = non_finite_values(matrix);
  if (kind == DataKind::dissimilarity) return {!found.negative_infinity, false};
  if (!found.negative_infinity) return {true, found.nan};
  return {!found.nan && !found.positive_infinity && limits == Limits::legacy, false};
}

// The group rule compares and averages values that are numbers; the
// meanings the legacy searches give NaN and infinities are those of a
// pair at a time.
[[noreturn]] void throw_not_finite_for_group_rule() {
  throw std::invalid_argument("the tie rule 'group' needs proximities that are finite numbers");
}

// The team of a run, when it has more than one thread.
std::unique_ptr<ThreadTeam> team_for(std::size_t count, const LoopThreads& threads) {
  const unsigned size = threads_for(count, threads);
  return size <= 1 ? nullptr : std::make_unique<ThreadTeam>(size);
}

template <class Value>
MergeRun run_with_team(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits,
                       std::optional<OffDiagonal> cells, const LoopThreads& threads, const MergeWatch& watch,
                       TieRule rule) {
  const NearestRounding rounding;
  MergeRun run;
  const std::size_t n = matrix.count();
  if (n < 2) return run;
  run.steps.reserve(n - 1);
  const std::unique_ptr<ThreadTeam> team = team_for(n, threads);
  ThreadTeam* const members = team.get();
  run.threads = members != nullptr ? members->size() : 1;
  if (!cells) cells = inspect_off_diagonal(matrix, members);
  if (rule == TieRule::group && !cells->finite) throw_not_finite_for_group_rule();
  const RowBestsFit fit = cells->finite ? RowBestsFit{true, false} : row_bests_fit(matrix, kind, limits);
  if (!fit.fit) {
    run_on_full_scans(matrix, kind, limits, watch, run);
    return run;
  }
  GroupMatrix<Value> groups(matrix, cells->symmetric_bit_for_bit, WalkSharing{members, threads.fewest_shared_rows});
  run_on_groups(groups, kind, limits, fit.nan_similarities, watch, rule, run);
  return run;
}

}  // namespace

unsigned threads_for(std::size_t count, const LoopThreads& threads) {
  if (count < threads.fewest_shared_rows) return 1;
  return threads_to_use(threads.count, most_threads_that_pay);
}

template <class Value>
OffDiagonal inspect_for_run(const BasicProximityMatrix<Value>& matrix, const LoopThreads& threads) {
  const std::unique_ptr<ThreadTeam> team = team_for(matrix.count(), threads);
  return inspect_off_diagonal(matrix, team.get());
}

template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, LoopThreads threads,
                        const MergeWatch& watch, TieRule rule) {
  return run_with_team(matrix, kind, limits, std::nullopt, threads, watch, rule);
}

template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, const OffDiagonal& cells,
                        LoopThreads threads, const MergeWatch& watch, TieRule rule) {
  return run_with_team(matrix, kind, limits, cells, threads, watch, rule);
}

template <class Value>
MergeRun run_merge_loop_on_condensed(std::span<Value> condensed, std::size_t count, DataKind kind, Limits limits,
                                     LoopThreads threads, const MergeWatch& watch, TieRule rule) {
  const NearestRounding rounding;
  MergeRun run;
  if (count < 2) return run;
  run.steps.reserve(count - 1);
  const std::unique_ptr<ThreadTeam> team = team_for(count, threads);
  run.threads = team ? team->size() : 1;
  GroupMatrix<Value> groups(condensed, count, WalkSharing{team.get(), threads.fewest_shared_rows});
  run_on_groups(groups, kind, limits, false, watch, rule, run);
  return run;
}

template MergeRun run_merge_loop(ProximityMatrix&, DataKind, Limits, LoopThreads, const MergeWatch&, TieRule);
template MergeRun run_merge_loop(DoubleProximityMatrix&, DataKind, Limits, LoopThreads, const MergeWatch&, TieRule);
template MergeRun run_merge_loop(ProximityMatrix&, DataKind, Limits, const OffDiagonal&, LoopThreads, const MergeWatch&,
                                 TieRule);
template MergeRun run_merge_loop(DoubleProximityMatrix&, DataKind, Limits, const OffDiagonal&, LoopThreads,
                                 const MergeWatch&, TieRule);
template MergeRun run_merge_loop_on_condensed(std::span<float>, std::size_t, DataKind, Limits, LoopThreads,
                                              const MergeWatch&, TieRule);
template MergeRun run_merge_loop_on_condensed(std::span<double>, std::size_t, DataKind, Limits, LoopThreads,
                                              const MergeWatch&, TieRule);
template OffDiagonal inspect_for_run(const ProximityMatrix&, const LoopThreads&);
template OffDiagonal inspect_for_run(const DoubleProximityMatrix&, const LoopThreads&);

}  // namespace core
