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

namespace core {

enum class TieRule { last, group };

}  // namespace core
