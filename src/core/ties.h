#pragma once
// Ties: merge steps at which more than one pair of groups had the value
// that the step chose. The merge loop takes the last such pair in scan
// order (R and SciPy take the first), so the tree may depend on the rule.
//
// Another tree means other clusters: a group of things that one choice
// forms and the other never does. Another order of the same merges is the
// same tree. At a step whose tied pairs share no group, any choice makes
// the same merges at that value one after another, for in a symmetric
// matrix a merge averages values beyond the tied one and so makes none
// that ties: the same tree, ignoring that the cell between two merged
// pairs may round differently in single precision by the order of the
// merges. At a step where two tied pairs share a group g, with h and k,
// one choice forms g with h, the other g with k, and no tree holds both:
// another choice gives another tree. In a matrix that is not symmetric a
// merge may average in a value below the tie, so the first case can only
// say that another tree may come of it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/data_kind.h"
#include "core/merge_loop.h"
#include "core/merge_step.h"
#include "core/proximity_matrix.h"

namespace core {

enum class TieEffect { same_tree, another_tree, perhaps_another_tree };

struct GroupPair {
  std::int32_t first_label;  // first_label < second_label
  std::int32_t second_label;
  friend bool operator==(const GroupPair&, const GroupPair&) = default;
};

struct TiedMerge {
  std::int32_t merge_number;
  double merge_value;  // as stored, in the precision of the cells
  std::size_t pair_count;         // the pairs at the value, the chosen one among them
  std::vector<GroupPair> pairs;   // the first ones in scan order, up to the count asked for
  GroupPair chosen;               // the step's own pair, the last in scan order
  TieEffect effect;
};

// Replays `steps`, the merges a run made on `matrix` as read, and returns
// the steps that had tied pairs, listing at most `listed_pairs` pairs of
// each. The replay makes the merge loop's own merges on its own table of
// groups and row bests, on the threads `threads` gives a run, so that it
// costs about what the merges did: a step's ties are the rows whose best
// the step's value is, and the cells before each such row's best. None
// when a value off the diagonal is not a finite number, for which the
// searches' rules are no ties. std::invalid_argument when a step is not
// the closest pair left.
template <class Value>
std::optional<std::vector<TiedMerge>> tied_merges(BasicProximityMatrix<Value> matrix, DataKind kind,
                                                  std::span<const MergeStep> steps, std::size_t listed_pairs,
                                                  const LoopThreads& threads = {});

// The same for a symmetric matrix of `count` things given by its cells
// above the diagonal, row by row (1-2, 1-3, ..., 2-3, ...): the replay
// works in those cells, so that it needs no memory beside them, and
// afterwards they hold nothing a caller can use. The ties are those that
// tied_merges finds in the square matrix the cells fill.
template <class Value>
std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<Value> condensed, std::size_t count,
                                                               DataKind kind, std::span<const MergeStep> steps,
                                                               std::size_t listed_pairs,
                                                               const LoopThreads& threads = {});

}  // namespace core
