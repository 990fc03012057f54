#pragma once
// Cophenetic values: for each pair of things the merge value at which the
// tree first joins them, and how well they follow the matrix.

#include <optional>
#include <string>
#include <vector>

#include "tree/clustering.h"
#include "tree/merge_tree.h"

namespace tree {

class CopheneticMatrix {
 public:
  // The diagonal holds `self`: 0 for dissimilarities, C for similarities.
  CopheneticMatrix(const MergeTree& tree, float self);
  int count() const { return count_; }
  float at(int row, int column) const { return cells_[row * (count_ + 1) + column]; }

 private:
  int count_;
  std::vector<float> cells_;
};

// Pearson's r between the matrix cells above the diagonal (the cells the
// searches compare) and the cophenetic values of the same pairs, evaluated
// in double; none when either set does not vary.
std::optional<double> cophenetic_correlation(const ProximityMatrix& matrix, const CopheneticMatrix& cophenetic);

// The matrix in the free-form notation of MATRIX.DAT: one row per line, the
// values apart by one blank, each with enough digits for a float.
std::string cophenetic_text(const CopheneticMatrix& cophenetic);

}  // namespace tree
