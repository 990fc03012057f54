#include "core/merge_loop.h"

#include <memory>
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

// The same steps for a matrix finite off the diagonal, through the row
// bests.
template <class Order, class Value = typename Order::value_type>
void run_on_row_bests(GroupMatrix<Value>& groups, Value start, const MergeWatch& watch, MergeRun& run) {
  const std::size_t n = groups.width();
  RowBests<Order> bests(groups);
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
    if (!goes_on(watch, merge_number, n, run)) return;
  }
}

template <class Value>
void run_on_groups(GroupMatrix<Value>& groups, DataKind kind, Limits limits, const MergeWatch& watch, MergeRun& run) {
  const Value start = start_of_search<Value>(kind, limits);
  if (kind == DataKind::dissimilarity) {
    run_on_row_bests<SmallestFirst<Value>>(groups, start, watch, run);
  } else {
    run_on_row_bests<LargestFirst<Value>>(groups, start, watch, run);
  }
}

// The team of a run, when it has more than one thread.
std::unique_ptr<ThreadTeam> team_for(std::size_t count, const LoopThreads& threads) {
  const unsigned size = threads_for(count, threads);
  return size <= 1 ? nullptr : std::make_unique<ThreadTeam>(size);
}

template <class Value>
MergeRun run_with_team(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits,
                       std::optional<OffDiagonal> cells, const LoopThreads& threads, const MergeWatch& watch) {
  const NearestRounding rounding;
  MergeRun run;
  const std::size_t n = matrix.count();
  if (n < 2) return run;
  run.steps.reserve(n - 1);
  const std::unique_ptr<ThreadTeam> team = team_for(n, threads);
  ThreadTeam* const members = team.get();
  run.threads = members != nullptr ? members->size() : 1;
  if (!cells) cells = inspect_off_diagonal(matrix, members);
  if (!cells->finite) {
    run_on_full_scans(matrix, kind, limits, watch, run);
    return run;
  }
  GroupMatrix<Value> groups(matrix, cells->symmetric_bit_for_bit, WalkSharing{members, threads.fewest_shared_rows});
  run_on_groups(groups, kind, limits, watch, run);
  return run;
}

}  // namespace

unsigned threads_for(std::size_t count, const LoopThreads& threads) {
  if (count < threads.fewest_shared_rows) return 1;
  return threads.count != 0 ? threads.count : threads_that_pay();
}

template <class Value>
OffDiagonal inspect_for_run(const BasicProximityMatrix<Value>& matrix, const LoopThreads& threads) {
  const std::unique_ptr<ThreadTeam> team = team_for(matrix.count(), threads);
  return inspect_off_diagonal(matrix, team.get());
}

template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, LoopThreads threads,
                        const MergeWatch& watch) {
  return run_with_team(matrix, kind, limits, std::nullopt, threads, watch);
}

template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, const OffDiagonal& cells,
                        LoopThreads threads, const MergeWatch& watch) {
  return run_with_team(matrix, kind, limits, cells, threads, watch);
}

template <class Value>
MergeRun run_merge_loop_on_condensed(std::span<Value> condensed, std::size_t count, DataKind kind, Limits limits,
                                     LoopThreads threads, const MergeWatch& watch) {
  const NearestRounding rounding;
  MergeRun run;
  if (count < 2) return run;
  run.steps.reserve(count - 1);
  const std::unique_ptr<ThreadTeam> team = team_for(count, threads);
  run.threads = team ? team->size() : 1;
  GroupMatrix<Value> groups(condensed, count, WalkSharing{team.get(), threads.fewest_shared_rows});
  run_on_groups(groups, kind, limits, watch, run);
  return run;
}

template MergeRun run_merge_loop(ProximityMatrix&, DataKind, Limits, LoopThreads, const MergeWatch&);
template MergeRun run_merge_loop(DoubleProximityMatrix&, DataKind, Limits, LoopThreads, const MergeWatch&);
template MergeRun run_merge_loop(ProximityMatrix&, DataKind, Limits, const OffDiagonal&, LoopThreads, const MergeWatch&);
template MergeRun run_merge_loop(DoubleProximityMatrix&, DataKind, Limits, const OffDiagonal&, LoopThreads,
                                 const MergeWatch&);
template MergeRun run_merge_loop_on_condensed(std::span<float>, std::size_t, DataKind, Limits, LoopThreads,
                                              const MergeWatch&);
template MergeRun run_merge_loop_on_condensed(std::span<double>, std::size_t, DataKind, Limits, LoopThreads,
                                              const MergeWatch&);
template OffDiagonal inspect_for_run(const ProximityMatrix&, const LoopThreads&);
template OffDiagonal inspect_for_run(const DoubleProximityMatrix&, const LoopThreads&);

}  // namespace core
