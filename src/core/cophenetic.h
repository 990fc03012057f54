#pragma once
// Cophenetic values: for each pair of things the merge value at which the
// tree first joins them, and how well they follow the matrix.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/merge_tree.h"
#include "core/proximity_matrix.h"

namespace core {

// The values in the precision of the run's cells.
template <class Value>
class BasicCopheneticMatrix {
 public:
  // The diagonal holds `self`: 0 for dissimilarities, C for similarities.
  BasicCopheneticMatrix(const MergeTree& tree, double self);
  int count() const { return count_; }
  Value at(int row, int column) const { return cells_[index(row, column)]; }
  // Cells (row, 1) to (row, N).
  const Value* row(int row) const { return cells_.data() + index(row, 1); }

 private:
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(count_) + static_cast<std::size_t>(column - 1);
  }

  int count_;
  std::vector<Value> cells_;
};

using CopheneticMatrix = BasicCopheneticMatrix<float>;
using DoubleCopheneticMatrix = BasicCopheneticMatrix<double>;
extern template class BasicCopheneticMatrix<float>;
extern template class BasicCopheneticMatrix<double>;

// Pearson's r between the matrix cells above the diagonal (the cells the
// searches compare) and the cophenetic values of the same pairs, evaluated
// in double; none when either set does not vary.
template <class Value>
std::optional<double> cophenetic_correlation(const BasicProximityMatrix<Value>& matrix,
                                             const BasicCopheneticMatrix<Value>& cophenetic);

// The same with the cophenetic values taken from the tree a row at a time,
// so that no N x N table of them is made: the same sums in the same order,
// the same r to the bit. The cells above the diagonal are those of
// `matrix`, or `condensed`, those of a symmetric matrix row by row (1-2,
// 1-3, ..., 2-3, ...).
template <class Value>
std::optional<double> cophenetic_correlation(const BasicProximityMatrix<Value>& matrix, const MergeTree& tree);
template <class Value>
std::optional<double> cophenetic_correlation(std::span<const Value> condensed, const MergeTree& tree);

// The same with the cells above the diagonal of row r, (r, r + 1) to
// (r, N), from `upper_row(r)`, which need stay valid only until its next
// call: for cells held in a form of the caller's own, read a row at a time.
template <class Value>
std::optional<double> cophenetic_correlation_of_rows(const std::function<const Value*(int)>& upper_row,
                                                     const MergeTree& tree);

}  // namespace core
