#pragma once
// The clustering of upgma, run for upgma-tree: the same merge loop on the
// matrix as read, and each merge step kept.

#include <string>
#include <vector>

#include "core/merge_loop.h"

namespace tree {

// Makes the merges on a copy of `matrix`, read from `path`. Throws
// DataError without limits for a value off the diagonal that is not a
// finite number (naming its row and column), and with the legacy limits
// when a step finds no pair to join or joins at a value that is not a
// finite number.
// `cells` is what inspect_off_diagonal found in the matrix; at most
// `threads` threads share the merges (0: as many as pay), and `watch` is
// told of them.
template <class Value>
std::vector<core::MergeStep> cluster_matrix(const std::string& path, const core::BasicProximityMatrix<Value>& matrix,
                                            core::DataKind kind, core::Limits limits, const core::OffDiagonal& cells,
                                            unsigned threads = 0, const core::MergeWatch& watch = {});

}  // namespace tree
