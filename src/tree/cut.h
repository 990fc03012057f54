#pragma once
// upgma-tree's cuts, the same for a matrix and for pairs: the cut that -k
// or --height asks for with the warning when it falls on a tie, and the
// refusal under --certain of a cut or a list that reaches the certain
// height.

#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "core/cuts.h"
#include "core/merge_tree.h"
#include "tree/options.h"

namespace tree {

// Throws UsageError for -k beyond the things; `holds` words what the input
// has ("the matrix has", "the pairs name"). Values are written in the
// run's `precision`; `joined` are the groups the tie rule `group` joined.
std::optional<core::Cut> cut_for(const Options& options, const core::MergeTree& tree, const core::HeightScale& scale,
                                 core::Precision precision, std::span<const core::JoinedGroup> joined,
                                 const std::string& holds, std::ostream& err);

// Under --certain, throws DataError when the cut or one of the --lists
// heights makes merge `certain_merge` (from 1; 0: every merge is certain)
// or a later one.
void refuse_beyond_certain(const Options& options, const core::MergeTree& tree, const core::HeightScale& scale,
                           core::Precision precision, const std::optional<core::Cut>& cut, int certain_merge);

}  // namespace tree
