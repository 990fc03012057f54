#pragma once
// upgma-tree on a pairs file: the sparse merge loop, the certain height,
// and the outputs that need no full matrix.

#include <ostream>

#include "tree/options.h"

namespace tree {

// Throws DataError and UsageError as the rest of upgma-tree does.
void make_pairs_outputs(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tree
