#pragma once
// The pieces of an hclust object from the merges of a run: the merge
// records, the heights, R's merge matrix and the leaf order.

#include <vector>

#include "core/merge_step.h"
#include "core/merge_tree.h"
#include "r_values.h"

// How the merge matrix and the order are laid out: as stats::hclust lays
// them out, or with each merge's kept group first and the leaves in the
// order of upgma's SORTED.DAT.
enum class LeafOrder { hclust, sorted };

// keep, drop, size, value, height, merge and order of a run of `count`
// things, to which a caller may add.
r_values::NamedList hclust_pieces(std::size_t count, const std::vector<core::MergeStep>& steps,
                                  const core::HeightScale& scale, LeafOrder leaf_order);

// "hclust" or "sorted", as upgma() takes it.
LeafOrder leaf_order_named(const std::string& name);

// The merges' watch: at most every tenth of a second it lets R take in a
// user interrupt (Ctrl-C, or Esc in a GUI). R's check would jump out of the
// loop past its destructors, so it runs at R's top level, and an
// interrupt stops the loop instead (`interrupted` is then set); the caller
// raises it in R once the run's memory is freed.
core::MergeWatch interrupt_watch(bool& interrupted);

// list(first, last, value, farthest) of the groups the tie rule `group`
// joined from three or more parts: their merges and bands.
r_values::Kept joined_pieces(const std::vector<core::JoinedGroup>& joined);
