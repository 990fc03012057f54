#pragma once
// Correlation distances between things measured on features, some of
// their values missing (NaN), as pvclust takes them: 1 - r, with r
// Pearson's correlation of two things over the features where both have a
// value (R's cor(x, use = "pairwise.complete.obs")), or 1 - |r|.
//
// A bootstrap replicate draws features with replacement; a feature drawn
// k times counts k times. A pair with fewer than two features in common,
// or with a thing whose values over them are all equal, has no
// correlation: its cell is NaN.
//
// The sums of a pair come from sums over all drawn features, less the
// features where the other thing has no value: each thing's values are
// first centred on its own mean, so that the one-pass sums lose little to
// cancellation, and a sum of squared deviations within 16 units in the
// last place of the sum of squares it came from counts as none. The sums
// of products run over the things of a row at once, each cell's in the
// order of the features, so that the cells are the same on any machine.

#include <cstddef>
#include <span>
#include <vector>

namespace core {

enum class CorrelationDistance { centred, absolute };  // 1 - r, 1 - |r|

class PairwiseCorrelation {
 public:
  // `values` holds `things` rows of `features` values each, row-major:
  // values[t * features + f] is feature f of thing t, NaN where missing.
  // Read here only: the object keeps what it needs.
  PairwiseCorrelation(const double* values, std::size_t things, std::size_t features, CorrelationDistance kind);

  std::size_t thing_count() const { return things_; }
  std::size_t feature_count() const { return features_; }

  // Fills `cells` (things (things - 1) / 2, SciPy's condensed order) from
  // the drawn features, each below feature_count(); empty: every feature
  // once. Throws std::invalid_argument for cells of another number or a
  // feature beyond the last. Safe to call from several threads at once.
  template <class Value>
  void distances(std::span<const std::size_t> drawn, std::span<Value> cells) const;

 private:
  std::size_t things_;
  std::size_t features_;
  CorrelationDistance kind_;
  // Feature-major: centred_[f * things_ + t], 0 where missing.
  std::vector<double> centred_;
  // By thing: its missing features in increasing order.
  std::vector<std::vector<std::size_t>> missing_;
};

}  // namespace core
