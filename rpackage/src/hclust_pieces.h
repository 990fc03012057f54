#pragma once
// The pieces of an hclust object from the merges of a run: the merge
// records, the heights, R's merge matrix and the leaf order.

#include <Rcpp.h>

#include <vector>

#include "core/merge_step.h"
#include "core/merge_tree.h"
#include "core/tie_rule.h"

// list(keep, drop, size, value, height, merge, order) of a run of `count`
// things.
Rcpp::List hclust_pieces(std::size_t count, const std::vector<core::MergeStep>& steps, const core::HeightScale& scale);

// list(first, last, value, farthest) of the groups the tie rule `group`
// joined from three or more parts: their merges and bands.
Rcpp::List joined_pieces(const std::vector<core::JoinedGroup>& joined);
