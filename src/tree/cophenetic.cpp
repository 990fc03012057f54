/*
 * Fills a symmetric matrix with the value at which a merge tree first joins each pair, correlates
 * it with the original proximities, and prints it as text. Things are numbered from 1 throughout.
 */
#include "tree/cophenetic.h"

#include <cmath>

#include "tree/number_text.h"

namespace tree {

// Row and column 0 are allocated but stay unused, so things index directly: with 4 things, cell
// (2, 3) lies at 2 * 5 + 3 = 13. cells_ is sized from count_, which must therefore stay declared
// before it.
CopheneticMatrix::CopheneticMatrix(const MergeTree& tree, float self)
    : count_(tree.count()), cells_((count_ + 1) * (count_ + 1), 0.0f) {
  for (int t = 1; t <= count_; ++t) cells_[t * (count_ + 1) + t] = self;
  // The leaves of the two sides of a merge stand in consecutive positions;
  // every pair with one thing on each side is first joined there.
  for (int m = 1; m <= tree.merge_count(); ++m) {
    const int node = tree.node_of_merge(m);
    const float value = tree.merge(m).merge_value;
    // If the left side holds positions 1 to 2 and the right side position 3, this merge sets the
    // pairs (1, 3) and (2, 3); pair (1, 2) got its value from the merge inside the left side.
    for (int p = tree.first_position(tree.left(node)); p <= tree.last_position(tree.left(node)); ++p) {
      for (int q = tree.first_position(tree.right(node)); q <= tree.last_position(tree.right(node)); ++q) {
        const int a = tree.thing_at(p);
        const int b = tree.thing_at(q);
        cells_[a * (count_ + 1) + b] = value;
        cells_[b * (count_ + 1) + a] = value;
      }
    }
  }
}

std::optional<double> cophenetic_correlation(const ProximityMatrix& matrix, const CopheneticMatrix& cophenetic) {
  const int n = matrix.count();
  const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
  double sum_x = 0.0, sum_y = 0.0;
  for (int r = 1; r <= n - 1; ++r) {
    for (int c = r + 1; c <= n; ++c) {
      sum_x += static_cast<double>(matrix.at(r, c));
      sum_y += static_cast<double>(cophenetic.at(r, c));
    }
  }
  // Deviations from the means, so that large values lose no digits.
  const double mean_x = sum_x / pairs, mean_y = sum_y / pairs;
  // For matrix values 2, 4, 6 and cophenetic values 2, 5, 5 both means are 4, giving xx = 8, yy =
  // 6, xy = 6 and r = 6 / sqrt(48), about 0.87.
  double xx = 0.0, yy = 0.0, xy = 0.0;
  for (int r = 1; r <= n - 1; ++r) {
    for (int c = r + 1; c <= n; ++c) {
      const double dx = static_cast<double>(matrix.at(r, c)) - mean_x;
      const double dy = static_cast<double>(cophenetic.at(r, c)) - mean_y;
      xx += dx * dx;
      yy += dy * dy;
      xy += dx * dy;
    }
  }
  // Written as a negation so that NaN sums are caught too. Fewer than two pairs also end here, as
  // nothing can vary.
  if (!(xx > 0.0) || !(yy > 0.0)) return std::nullopt;
  return xy / std::sqrt(xx * yy);
}

std::string cophenetic_text(const CopheneticMatrix& cophenetic) {
  std::string text;
  for (int r = 1; r <= cophenetic.count(); ++r) {
    for (int c = 1; c <= cophenetic.count(); ++c) {
      if (c > 1) text += ' ';
      text += shortest_fixed(cophenetic.at(r, c));
    }
    text += '\n';
  }
  return text;
}

}  // namespace tree
