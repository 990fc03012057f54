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

namespace {

// The cophenetic values of one thing with every other, from the merges: a
// merge joins its left leaves, positions first to split, with its right
// ones, split + 1 to last, so a thing among them is first joined there
// with every thing on the other side.
template <class Value>
class CopheneticRows {
 public:
  explicit CopheneticRows(const MergeTree& tree) : tree_(tree), row_(static_cast<std::size_t>(tree.count())) {
    for (int m = 1; m <= tree.merge_count(); ++m) {
      const int node = tree.node_of_merge(m);
      merges_.push_back({tree.first_position(node), tree.last_position(tree.left(node)), tree.last_position(node),
                         static_cast<Value>(tree.merge(m).merge_value)});
    }
  }

  // The cophenetic values of `thing` and things 1 to N, by thing (its own
  // entry unset).
  const Value* of(int thing) {
    const int p = tree_.position_of(thing);
    for (const Merge& merge : merges_) {
      if (p < merge.first || p > merge.last) continue;
      const bool left = p <= merge.split;
      const int from = left ? merge.split + 1 : merge.first, to = left ? merge.last : merge.split;
      for (int q = from; q <= to; ++q) row_[static_cast<std::size_t>(tree_.thing_at(q) - 1)] = merge.value;
    }
    return row_.data();
  }

 private:
  struct Merge {
    int first, split, last;
    Value value;
  };
  const MergeTree& tree_;
  std::vector<Merge> merges_;
  std::vector<Value> row_;
};

// Pearson's r of the cells above the diagonal, `upper(r)` pointing at
// cell (r, r + 1), against the cophenetic values, `cophenetic(r)` pointing
// at that of (r, 1).
template <class Upper, class Cophenetic>
std::optional<double> correlation_of(int n, const Upper& upper, const Cophenetic& cophenetic) {
  const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
  double sum_x = 0.0, sum_y = 0.0;
  for (int r = 1; r <= n - 1; ++r) {
    const auto* const x = upper(r);
    const auto* const y = cophenetic(r);
    for (int c = r + 1; c <= n; ++c) {
      sum_x += static_cast<double>(x[c - r - 1]);
      sum_y += static_cast<double>(y[c - 1]);
    }
  }
  // Deviations from the means, so that large values lose no digits.
  const double mean_x = sum_x / pairs, mean_y = sum_y / pairs;
  double xx = 0.0, yy = 0.0, xy = 0.0;
  for (int r = 1; r <= n - 1; ++r) {
    const auto* const x = upper(r);
    const auto* const y = cophenetic(r);
    for (int c = r + 1; c <= n; ++c) {
      const double dx = static_cast<double>(x[c - r - 1]) - mean_x;
      const double dy = static_cast<double>(y[c - 1]) - mean_y;
      xx += dx * dx;
      yy += dy * dy;
      xy += dx * dy;
    }
  }
  if (!(xx > 0.0) || !(yy > 0.0)) return std::nullopt;
  return xy / std::sqrt(xx * yy);
}

template <class Value>
const Value* upper_of(const BasicProximityMatrix<Value>& matrix, int r) {
  return matrix.row(static_cast<std::size_t>(r)).data() + r;
}

}  // namespace

template <class Value>
std::optional<double> cophenetic_correlation(const BasicProximityMatrix<Value>& matrix,
                                             const BasicCopheneticMatrix<Value>& cophenetic) {
  const auto n = static_cast<int>(matrix.count());
  return correlation_of(
      n, [&](int r) { return upper_of(matrix, r); },
      [&](int r) { return cophenetic.row(r); });
}

template <class Value>
std::optional<double> cophenetic_correlation(const BasicProximityMatrix<Value>& matrix, const MergeTree& tree) {
  CopheneticRows<Value> rows(tree);
  return correlation_of(
      tree.count(), [&](int r) { return upper_of(matrix, r); }, [&](int r) { return rows.of(r); });
}

template <class Value>
std::optional<double> cophenetic_correlation(std::span<const Value> condensed, const MergeTree& tree) {
  const auto n = static_cast<std::size_t>(tree.count());
  CopheneticRows<Value> rows(tree);
  auto upper = [&](int r) { return condensed.data() + condensed_row_start(static_cast<std::size_t>(r), n); };
  return correlation_of(tree.count(), upper, [&](int r) { return rows.of(r); });
}

template class BasicCopheneticMatrix<float>;
template class BasicCopheneticMatrix<double>;
template <class Value>
std::optional<double> cophenetic_correlation_of_rows(const std::function<const Value*(int)>& upper_row,
                                                     const MergeTree& tree) {
  CopheneticRows<Value> rows(tree);
  return correlation_of(tree.count(), upper_row, [&](int r) { return rows.of(r); });
}

template std::optional<double> cophenetic_correlation(const ProximityMatrix&, const CopheneticMatrix&);
template std::optional<double> cophenetic_correlation(const DoubleProximityMatrix&, const DoubleCopheneticMatrix&);
template std::optional<double> cophenetic_correlation(const ProximityMatrix&, const MergeTree&);
template std::optional<double> cophenetic_correlation(const DoubleProximityMatrix&, const MergeTree&);
template std::optional<double> cophenetic_correlation(std::span<const float>, const MergeTree&);
template std::optional<double> cophenetic_correlation(std::span<const double>, const MergeTree&);
template std::optional<double> cophenetic_correlation_of_rows(const std::function<const float*(int)>&,
                                                              const MergeTree&);
template std::optional<double> cophenetic_correlation_of_rows(const std::function<const double*(int)>&,
                                                              const MergeTree&);

}  // namespace core
