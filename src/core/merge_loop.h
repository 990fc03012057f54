#pragma once
// The merge loop of group-average linkage (UPGMA): N - 1 steps, each
// joining the closest pair of groups, from N groups of one thing each.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/agglomeration.h"

namespace core {

// One merge step: the two group labels (a group is named by its smallest
// thing, so keep_label < drop_label), the size of the joined group, the
// step's number from 1 and the merge value as stored.
struct MergeStep {
  std::int32_t keep_label;
  std::int32_t drop_label;
  std::int32_t new_size;
  std::int32_t merge_number;
  float merge_value;
  friend bool operator==(const MergeStep&, const MergeStep&) = default;
};

struct MergeRun {
  std::vector<MergeStep> steps;  // merge 1 first
  // The number of the step whose search took no pair (every value left
  // beyond the legacy limits, or NaN dissimilarities everywhere); 0 when
  // all N - 1 steps were made.
  std::int32_t stuck_merge = 0;
  // Whether the watch asked the loop to stop: `steps` holds the steps made.
  bool stopped = false;
};

// Told the number of steps made and the number of steps of the whole run
// (N - 1), from the thread that runs the loop, after every hundredth part
// of the steps and after the last: a front end can show progress or take in
// a request to stop, which it makes by returning false. Told at most 100
// times a run, it costs nothing beside the merges.
using MergeWatch = std::function<bool(std::int32_t merge_number, std::int32_t merge_count)>;

// Clusters the things of `matrix`, whose cells the loop uses as its
// working storage: afterwards they hold nothing a caller can use. A matrix
// of fewer than two things makes no step. `threads` threads may share the
// passes over the whole matrix (0: as many as pay, none below some
// thousands of things); every number gives the same steps.
MergeRun run_merge_loop(ProximityMatrix& matrix, DataKind kind, Limits limits, unsigned threads = 0,
                        const MergeWatch& watch = {});

// The same for a caller that knows what inspect_off_diagonal would find,
// as one that mirrored the matrix from one triangle and watched every cell
// it wrote: the loop then spares that pass over the matrix.
MergeRun run_merge_loop(ProximityMatrix& matrix, DataKind kind, Limits limits, const OffDiagonal& cells,
                        unsigned threads = 0, const MergeWatch& watch = {});

}  // namespace core
