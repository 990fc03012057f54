#pragma once
// Which of the pairs tied at the closest proximity a merge step joins.
//
// `last`: the last tied pair in the scan of the upper triangle, row by
// row, as upgma joins them; the tree then depends on the order of the
// things. `group`: every tied pair at once. The groups the tied pairs
// connect (several where a chain of ties links them) join into one group
// at that proximity, and the proximity of a joined group to any other is
// the size-weighted average over their parts, summed so that it depends on
// the values and sizes alone: the tree is the same in every order of the
// things (the variable-group method of multidendrograms).

#include <cstdint>

namespace core {

enum class TieRule { last, group };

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

}  // namespace core
