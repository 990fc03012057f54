#pragma once
// The linkage matrix of SciPy's scipy.cluster.hierarchy for a run, so that
// SciPy's dendrogram, fcluster and cophenet work on upgma's own tree.

#include <array>
#include <span>
#include <vector>

#include "core/merge_tree.h"

namespace core {

// One row per merge, merge 1 first: the clusters of the keep group and of
// the drop group, the merge's height and the size of the joined group.
// SciPy counts clusters from 0: things 1 to N are clusters 0 to N - 1, and
// the group that merge m makes is cluster N + m - 1.
using LinkageRow = std::array<double, 4>;

// `steps` are the N - 1 merges of a run of `count` things. Throws
// std::invalid_argument when a step joins a label that names no group at
// that point, or for another number of steps.
std::vector<LinkageRow> scipy_linkage(std::span<const MergeStep> steps, int count, const HeightScale& scale);

}  // namespace core
