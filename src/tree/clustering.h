#pragma once
// The clustering of upgma, run for upgma-tree: the same matrix reader, the
// same merge loop, and each merge step kept.

#include <string>
#include <vector>

#include "core/merge_loop.h"

namespace tree {

struct Clustering {
  core::ProximityMatrix matrix;  // as read, before any merge changes it
  std::vector<core::MergeStep> merges;  // merge 1 first
};

// Reads `count` rows from the matrix file at `path`, read-only, and makes
// the merges. Throws DataError with the reader's place and words when the
// file cannot be read, when a step finds no pair to join, or when a merge
// value is not a finite number.
Clustering cluster_matrix(const std::string& path, int count, core::DataKind kind);

}  // namespace tree
