#include "core/merge_loop.h"

#include <optional>
#include <vector>

#include "core/group_matrix.h"
#include "core/rounding.h"
#include "core/row_bands.h"
#include "core/row_bests.h"

namespace core {
namespace {

// The searches as written, over the live rows: for matrices with NaNs or
// infinities off the diagonal, whose tests give those values their own
// meaning. A full scan per step.
template <class Value>
void run_on_full_scans(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, MergeRun& run) {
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
  }
}

// The same steps for a matrix finite off the diagonal, through the row
// bests.
template <class Order, class Value = typename Order::value_type>
void run_on_row_bests(BasicProximityMatrix<Value>& matrix, bool mirrored, Value start, unsigned threads,
                      MergeRun& run) {
  const std::size_t n = matrix.count();
  GroupMatrix<Value> groups(matrix, mirrored);
  RowBests<Order> bests(groups, threads);
  // Set up before the first merge, so that the merges allocate nothing.
  typename GroupMatrix<Value>::Moves moves;
  moves.live.reserve(n);
  moves.new_position.reserve(n);
  std::vector<Value> joined(n);
  for (std::int32_t merge_number = 1; static_cast<std::size_t>(merge_number) <= n - 1; ++merge_number) {
    const std::optional<ChosenPair> pair = bests.choose(groups, start);
    if (!pair) {
      run.stuck_merge = merge_number;
      return;
    }
    const std::size_t keep = pair->keep_row, drop = pair->drop_row;
    const std::int32_t drop_label = groups.label(drop);
    groups.merge(keep, drop, joined);
    bests.merged(groups, keep, drop, joined);
    run.steps.push_back(MergeStep{groups.label(keep), drop_label, groups.size(keep), merge_number, pair->merge_value});
    if (groups.worth_compacting()) {
      groups.compact(moves);
      bests.compacted(groups, moves);
    }
  }
}

unsigned threads_to_use(std::size_t n, unsigned threads) { return threads != 0 ? threads : bands_that_pay(n); }

}  // namespace

template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, unsigned threads) {
  if (matrix.count() < 2) return MergeRun{};
  return run_merge_loop(matrix, kind, limits, inspect_off_diagonal(matrix, threads_to_use(matrix.count(), threads)),
                        threads);
}

template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, const OffDiagonal& cells,
                        unsigned threads) {
  const NearestRounding rounding;
  MergeRun run;
  const std::size_t n = matrix.count();
  if (n < 2) return run;
  run.steps.reserve(n - 1);
  threads = threads_to_use(n, threads);
  if (!cells.finite) {
    run_on_full_scans(matrix, kind, limits, run);
    return run;
  }
  const Value start = start_of_search<Value>(kind, limits);
  if (kind == DataKind::dissimilarity) {
    run_on_row_bests<SmallestFirst<Value>>(matrix, cells.symmetric_bit_for_bit, start, threads, run);
  } else {
    run_on_row_bests<LargestFirst<Value>>(matrix, cells.symmetric_bit_for_bit, start, threads, run);
  }
  return run;
}

template MergeRun run_merge_loop(ProximityMatrix&, DataKind, Limits, unsigned);
template MergeRun run_merge_loop(DoubleProximityMatrix&, DataKind, Limits, unsigned);
template MergeRun run_merge_loop(ProximityMatrix&, DataKind, Limits, const OffDiagonal&, unsigned);
template MergeRun run_merge_loop(DoubleProximityMatrix&, DataKind, Limits, const OffDiagonal&, unsigned);

}  // namespace core
