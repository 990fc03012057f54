#pragma once
// Cuts of the tree into groups.

#include <optional>
#include <span>
#include <vector>

#include "core/merge_tree.h"
#include "core/merge_step.h"

namespace core {

struct Cut {
  int group_count = 0;
  std::vector<int> group_of_thing;  // thing 1 to N -> group, numbered by first appearance in thing order
  std::vector<bool> applied;        // merge 1 to N - 1: made within the groups
  std::optional<double> height;     // where the cut crosses the tree, for drawing
  // The last merge made when the next one joins at the same value: another
  // order of the tied merges would give other groups.
  std::optional<int> tied_merge;
};

// Exactly `groups` groups (1 to N): the first N - groups merges made.
Cut cut_into_groups(const MergeTree& tree, const HeightScale& scale, int groups);

// Every merge at `level` or below for dissimilarities, at `level` or above
// for similarities; `level` is in the units of the merge values, compared
// with them in double.
Cut cut_at_level(const MergeTree& tree, const HeightScale& scale, double level);

// Every merge whose height (the double of the linkage matrix) is at most
// `height`: the rule of SciPy's fcluster(Z, height, "distance") and R's
// cutree(tree, h = height), in the units of the heights.
Cut cut_at_height(const MergeTree& tree, const HeightScale& scale, double height);

// Whether `cut` makes merge `merge` (from 1) or a later one. For a run on
// pairs with its certain merge: whether the cut reaches the certain
// height, above which the groups depend on the pairs left out. The test is
// the cut's own, so that it holds for every kind of cut in every
// precision. Merge 0 (every merge certain): false.
bool cut_reaches(const Cut& cut, int merge);

// Whether the cut falls between two merges of one group that the tie rule
// `group` joined at once (`joined`): those merges have no order another
// would change, and the cut splits that group. A tie between groups of
// their own (each joined by one merge) is a tie like any other.
bool cut_splits_joined_group(const Cut& cut, std::span<const JoinedGroup> joined);

}  // namespace core
