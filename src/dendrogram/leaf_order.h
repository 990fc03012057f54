#pragma once
// The leaf order: an arrangement of the things 1 to N in which every group
// formed during the run stands in consecutive positions.

#include <cstdint>

#include "dendrogram/merge_history_file.h"

namespace dendrogram {

using LeafOrder = std::int32_t[capacity + 1];  // position 1 to N -> thing

// Computes the leaf order by block moves, merge by merge. Returns false
// when the history breaks the properties the moves rely on (a count outside
// 2 to 100, a first label not found, a second label not found after the
// first one's block, a block that would run past position N); the order is
// then not complete.
bool compute_leaf_order(const MergeHistory& history, LeafOrder& order);

// The second stage of a run: reads CLUM.DAT, writes SORTED.DAT with the
// header, the pairs and the leaf order.
void order_leaves();

}  // namespace dendrogram
