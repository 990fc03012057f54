#pragma once
// What every merge engine (the dense loop on a matrix, the sparse loop on
// pairs) hands back step by step, the groups it joined at once under the
// tie rule `group`, and the watch it reports to: the common words of the
// loops, the ties and the trees built on their steps.

#include <cstdint>
#include <functional>

namespace core {

// One merge step: the two group labels (a group is named by its smallest
// thing, so keep_label < drop_label), the size of the joined group, the
// step's number from 1 and the merge value as stored: a float in single
// precision, held exactly in the double.
struct MergeStep {
  std::int32_t keep_label;
  std::int32_t drop_label;
  std::int32_t new_size;
  std::int32_t merge_number;
  double merge_value;
  friend bool operator==(const MergeStep&, const MergeStep&) = default;
};

// A group that joined three or more groups at once under TieRule::group.
// The run gives it as merges first_merge to last_merge, all at its value:
// its first part's label joined by each other part's, in label order, so
// that tools that take only pairs get it whole at that height. Its band is
// the range of the proximities between its parts: from `closest`, the
// merge value, to `farthest` (the largest dissimilarity, or the least
// similarity, between two of its parts).
struct JoinedGroup {
  std::int32_t first_merge;
  std::int32_t last_merge;
  double closest;
  double farthest;
  friend bool operator==(const JoinedGroup&, const JoinedGroup&) = default;
};

// Told now and then, from the thread that runs a long stage, how far it
// is (`done` of `total` units of its work: the merges of a loop, the pairs
// of a layout): a front end can show progress or take in a request to
// stop, which it makes by returning false. The loops call it once a merge,
// so it should cost little: it may look at a clock and do its own work
// only now and then.
using MergeWatch = std::function<bool(std::int32_t done, std::int32_t total)>;

}  // namespace core
