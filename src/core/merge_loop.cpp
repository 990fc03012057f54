#include "core/merge_loop.h"

#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "core/group_matrix.h"
#include "core/nan_cells.h"
#include "core/rounding.h"
#include "core/row_bands.h"
#include "core/row_bests.h"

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
void run_on_full_scans(ProximityMatrix& matrix, DataKind kind, Limits limits, const MergeWatch& watch, MergeRun& run) {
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
template <class Order>
void run_on_row_bests(ProximityMatrix& matrix, bool mirrored, float start, unsigned threads, bool nan_similarities,
                      const MergeWatch& watch, MergeRun& run) {
  const std::size_t n = matrix.count();
  GroupMatrix groups(matrix, mirrored);
  RowBests<Order> bests(groups, threads);
  // NaN similarities: the scan takes the last one it meets and goes on
  // from the cell after it, whatever that holds.
  std::optional<NanCells> nans;
  if (nan_similarities) nans.emplace(groups);
  auto choose = [&]() -> std::optional<ChosenPair> {
    const std::optional<CellPlace> nan = nans ? nans->last() : std::nullopt;
    if (!nan) return bests.choose(groups, start);
    if (std::optional<ChosenPair> after = bests.choose_after(groups, nan->row, nan->column)) return after;
    return ChosenPair{nan->row, nan->column, groups.upper_cell(nan->row, nan->column)};
  };
  // Set up before the first merge, so that the merges allocate nothing.
  GroupMatrix::Moves moves;
  moves.live.reserve(n);
  moves.new_position.reserve(n);
  std::vector<float> joined(n);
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

// The kinds of values off the diagonal that are not finite.
struct NonFiniteValues {
  bool nan = false;
  bool positive_infinity = false;
  bool negative_infinity = false;
};

NonFiniteValues non_finite_values(const ProximityMatrix& matrix) {
  NonFiniteValues found;
  const std::size_t n = matrix.count();
  for (std::size_t r = 1; r <= n; ++r) {
    const std::span<const float> row = matrix.row(r);
    for (std::size_t c = 1; c <= n; ++c) {
      const float cell = row[c - 1];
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
  bool fit;              // the row bests take the scans' steps
  bool nan_similarities; // with the NaN cells followed
};

RowBestsFit row_bests_fit(const ProximityMatrix& matrix, DataKind kind, Limits limits) {
  const NonFiniteValues found = non_finite_values(matrix);
  if (kind == DataKind::dissimilarity) return {!found.negative_infinity, false};
  if (!found.negative_infinity) return {true, found.nan};
  return {!found.nan && !found.positive_infinity && limits == Limits::legacy, false};
}

unsigned threads_to_use(std::size_t n, unsigned threads) { return threads != 0 ? threads : bands_that_pay(n); }

}  // namespace

MergeRun run_merge_loop(ProximityMatrix& matrix, DataKind kind, Limits limits, unsigned threads,
                        const MergeWatch& watch) {
  if (matrix.count() < 2) return MergeRun{};
  return run_merge_loop(matrix, kind, limits, inspect_off_diagonal(matrix, threads_to_use(matrix.count(), threads)),
                        threads, watch);
}

MergeRun run_merge_loop(ProximityMatrix& matrix, DataKind kind, Limits limits, const OffDiagonal& cells,
                        unsigned threads, const MergeWatch& watch) {
  const NearestRounding rounding;
  MergeRun run;
  const std::size_t n = matrix.count();
  if (n < 2) return run;
  run.steps.reserve(n - 1);
  threads = threads_to_use(n, threads);
  const RowBestsFit fit = cells.finite ? RowBestsFit{true, false} : row_bests_fit(matrix, kind, limits);
  if (!fit.fit) {
    run_on_full_scans(matrix, kind, limits, watch, run);
    return run;
  }
  const float start = start_of_search(kind, limits);
  if (kind == DataKind::dissimilarity) {
    run_on_row_bests<SmallestFirst>(matrix, cells.symmetric_bit_for_bit, start, threads, false, watch, run);
  } else {
    run_on_row_bests<LargestFirst>(matrix, cells.symmetric_bit_for_bit, start, threads, fit.nan_similarities, watch,
                                   run);
  }
  return run;
}

}  // namespace core
