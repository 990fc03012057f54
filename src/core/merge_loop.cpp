#include "core/merge_loop.h"

#include <optional>
#include <vector>

#include "core/group_matrix.h"
#include "core/rounding.h"
#include "core/row_bands.h"
#include "core/row_bests.h"

namespace core {
namespace {

// Whether the loop goes on after step `merge_number`: the watch is asked
// after every hundredth part of the steps and after the last.
bool goes_on(const MergeWatch& watch, std::int32_t merge_number, std::size_t n, MergeRun& run) {
  if (!watch) return true;
  const auto merge_count = static_cast<std::int32_t>(n - 1);
  const std::int32_t stride = (merge_count + 99) / 100;
  if (merge_number % stride != 0 && merge_number != merge_count) return true;
  if (watch(merge_number, merge_count)) return true;
  run.stopped = true;
  return false;
}

// The searches as written, over the live rows: for matrices with NaNs or
// infinities off the diagonal, whose tests give those values their own
// meaning. A full scan per step.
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

// The same steps for a matrix finite off the diagonal, through the row
// bests.
template <class Order>
void run_on_row_bests(ProximityMatrix& matrix, bool mirrored, float start, unsigned threads, const MergeWatch& watch,
                      MergeRun& run) {
  const std::size_t n = matrix.count();
  GroupMatrix groups(matrix, mirrored);
  RowBests<Order> bests(groups, threads);
  // Set up before the first merge, so that the merges allocate nothing.
  GroupMatrix::Moves moves;
  moves.live.reserve(n);
  moves.new_position.reserve(n);
  std::vector<float> joined(n);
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
    if (!goes_on(watch, merge_number, n, run)) return;
  }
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
  if (!cells.finite) {
    run_on_full_scans(matrix, kind, limits, watch, run);
    return run;
  }
  const float start = start_of_search(kind, limits);
  if (kind == DataKind::dissimilarity) {
    run_on_row_bests<SmallestFirst>(matrix, cells.symmetric_bit_for_bit, start, threads, watch, run);
  } else {
    run_on_row_bests<LargestFirst>(matrix, cells.symmetric_bit_for_bit, start, threads, watch, run);
  }
  return run;
}

}  // namespace core
