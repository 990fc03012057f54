#pragma once
// The merge loop of group-average linkage (UPGMA): N - 1 steps, each
// joining the closest pair of groups, from N groups of one thing each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/agglomeration.h"
#include "core/merge_step.h"
#include "core/tie_rule.h"

namespace core {

struct MergeRun {
  std::vector<MergeStep> steps;  // merge 1 first
  // The number of the step whose search took no pair (every value left
  // beyond the legacy limits, or NaN dissimilarities everywhere); 0 when
  // all N - 1 steps were made.
  std::int32_t stuck_merge = 0;
  // Whether the watch asked the loop to stop: `steps` holds the steps made.
  bool stopped = false;
  // The threads that shared the passes: the caller's and its team's.
  unsigned threads = 1;
  // Under TieRule::group, the groups of three or more parts joined at once,
  // in the order of their merges.
  std::vector<JoinedGroup> joined;
};

// Below this many things no thread beside the caller's is started, and a
// team shares only the walks of at least as many rows: shorter ones are
// over before the team could be handed them.
inline constexpr std::size_t default_fewest_shared_rows = 2048;

// How many threads the loop may use: at most `count` and at most what
// pays (0: no limit of the caller's, see core/fan_out.h), from
// `fewest_shared_rows` things on. Every count gives the same steps; tests
// lower the threshold to see threads on small matrices.
struct LoopThreads {
  LoopThreads(unsigned count = 0) : count(count) {}  // NOLINT: a count is a setting
  unsigned count;
  std::size_t fewest_shared_rows = default_fewest_shared_rows;
};

// Clusters the things of `matrix`, whose cells the loop uses as its
// working storage: afterwards they hold nothing a caller can use. A matrix
// of fewer than two things makes no step. A team of threads, kept for the
// run, may share the passes over the whole matrix and the walks of the
// merges. The cells are floats or doubles, and every value the loop stores
// is of their type. Under TieRule::group every cell off the diagonal must
// be finite (std::invalid_argument otherwise).
template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, LoopThreads threads = {},
                        const MergeWatch& watch = {}, TieRule rule = TieRule::last);

// The same for a caller that knows what inspect_off_diagonal would find,
// as one that mirrored the matrix from one triangle and watched every cell
// it wrote: the loop then spares that pass over the matrix.
template <class Value>
MergeRun run_merge_loop(BasicProximityMatrix<Value>& matrix, DataKind kind, Limits limits, const OffDiagonal& cells,
                        LoopThreads threads = {}, const MergeWatch& watch = {}, TieRule rule = TieRule::last);

// The same on the cells above the diagonal of a symmetric matrix of
// `count` things, row by row (count(count - 1)/2 of them, in SciPy's
// condensed order), every one finite: the loop works in those cells, so
// that the matrix needs no memory beside them, and afterwards they hold
// nothing a caller can use.
template <class Value>
MergeRun run_merge_loop_on_condensed(std::span<Value> condensed, std::size_t count, DataKind kind, Limits limits,
                                     LoopThreads threads = {}, const MergeWatch& watch = {},
                                     TieRule rule = TieRule::last);

// The threads `threads` gives a run on `count` things: 1 below its
// threshold, else its count, at most what pays.
unsigned threads_for(std::size_t count, const LoopThreads& threads);

// What inspect_off_diagonal finds, on the threads a run on the matrix would
// have: for a front end that looks at the cells (for its warnings) before
// it hands them, and what it found, to the loop.
template <class Value>
OffDiagonal inspect_for_run(const BasicProximityMatrix<Value>& matrix, const LoopThreads& threads = {});

}  // namespace core
