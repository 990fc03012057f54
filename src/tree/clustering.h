#pragma once
// The clustering of upgma, run for upgma-tree: the same matrix reader, the
// same merge loop, and each merge step kept instead of written.

#include <string>
#include <vector>

#include "cluster/agglomeration.h"

namespace tree {

// The proximity matrix as read, before any merge changes it.
class ProximityMatrix {
 public:
  explicit ProximityMatrix(int count) : count_(count), cells_((count + 1) * (count + 1), 0.0f) {}
  int count() const { return count_; }
  float at(int row, int column) const { return cells_[row * (count_ + 1) + column]; }
  float& at(int row, int column) { return cells_[row * (count_ + 1) + column]; }

 private:
  int count_;
  std::vector<float> cells_;
};

struct Clustering {
  ProximityMatrix matrix;
  std::vector<cluster::MergeStep> merges;  // merge 1 first
};

// Reads `count` rows from the matrix file at `path` and makes the merges.
// Throws DataError when the file is missing (it is not created), when the
// record layer refuses it, when a step finds no pair to join, or when a
// merge value is not a finite number.
Clustering cluster_matrix(const std::string& path, int count, cluster::DataKind kind);

}  // namespace tree
