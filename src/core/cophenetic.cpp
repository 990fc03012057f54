/*
 * Spreads the merge values of a tree over the pairs of things and measures how closely they follow
 * a proximity matrix. The constructor visits each merge once and writes its value to the pairs it
 * brings together. The correlation then makes two passes over the upper triangle, one for the
 * means and one for the deviations.
 */
#include "core/cophenetic.h"

#include <cmath>

namespace core {

template <class Value>
BasicCopheneticMatrix<Value>::BasicCopheneticMatrix(const MergeTree& tree, double self)
    : count_(tree.count()), cells_(static_cast<std::size_t>(count_) * static_cast<std::size_t>(count_), Value{0}) {
  for (int t = 1; t <= count_; ++t) cells_[index(t, t)] = static_cast<Value>(self);
  // The leaves of the two sides of a merge stand in consecutive positions;
  // every pair with one thing on each side is first joined there.
  for (int m = 1; m <= tree.merge_count(); ++m) {
    const int node = tree.node_of_merge(m);
    const auto value = static_cast<Value>(tree.merge(m).merge_value);
    // If the left side holds things 1 and 3 and the right side thing 2, the merge value goes to
    // pairs (1, 2) and (3, 2), in both triangles.
    for (int p = tree.first_position(tree.left(node)); p <= tree.last_position(tree.left(node)); ++p) {
      for (int q = tree.first_position(tree.right(node)); q <= tree.last_position(tree.right(node)); ++q) {
        const int a = tree.thing_at(p);
        const int b = tree.thing_at(q);
        cells_[index(a, b)] = value;
        cells_[index(b, a)] = value;
      }
    }
  }
}

// The matrix must still hold the values from before merging, since merge_groups overwrites cells
// in place.
template <class Value>
std::optional<double> cophenetic_correlation(const BasicProximityMatrix<Value>& matrix,
                                             const BasicCopheneticMatrix<Value>& cophenetic) {
  const auto n = static_cast<int>(matrix.count());
  // The product is formed in double, so a large n cannot overflow an int; n = 4 gives 6 pairs.
  const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
  double sum_x = 0.0, sum_y = 0.0;
  for (int r = 1; r <= n - 1; ++r) {
    for (int c = r + 1; c <= n; ++c) {
      sum_x += static_cast<double>(matrix.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c)));
      sum_y += static_cast<double>(cophenetic.at(r, c));
    }
  }
  // Deviations from the means, so that large values lose no digits.
  const double mean_x = sum_x / pairs, mean_y = sum_y / pairs;
  double xx = 0.0, yy = 0.0, xy = 0.0;
  for (int r = 1; r <= n - 1; ++r) {
    for (int c = r + 1; c <= n; ++c) {
      const double dx = static_cast<double>(matrix.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c))) - mean_x;
      const double dy = static_cast<double>(cophenetic.at(r, c)) - mean_y;
      xx += dx * dx;
      yy += dy * dy;
      xy += dx * dy;
    }
  }
  // The negated tests also catch NaN sums. A single thing ends here too: its means are 0 / 0, but
  // the sums stay 0.
  if (!(xx > 0.0) || !(yy > 0.0)) return std::nullopt;
  return xy / std::sqrt(xx * yy);
}

template class BasicCopheneticMatrix<float>;
template class BasicCopheneticMatrix<double>;
template std::optional<double> cophenetic_correlation(const ProximityMatrix&, const CopheneticMatrix&);
template std::optional<double> cophenetic_correlation(const DoubleProximityMatrix&, const DoubleCopheneticMatrix&);

}  // namespace core
