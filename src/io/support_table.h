#pragma once
// The table of a tree's groups and how sure each is, from the multiscale
// bootstrap: a tab-separated file with a header, one row per merge in
// merge order, as upgma.bootstrap's Support.table() gives them.

#include <span>
#include <string>

#include "core/merge_step.h"
#include "core/multiscale_fit.h"

namespace io {

// Columns: merge (from 1), keep and drop (the labels of the two groups
// joined, as in the merges file), size, au, bp, se_au, se_bp; the
// p-values and standard errors with the fewest digits that read back to
// the same double. `fits` holds one fit per merge.
std::string support_text(std::span<const core::MergeStep> merges, std::span<const core::MultiscaleFit> fits);

}  // namespace io
