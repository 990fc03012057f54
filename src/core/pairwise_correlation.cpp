/*
 * Turns a table of things by features into correlation distances for a draw of features. The
 * constructor centres the values once and notes the gaps; each call of distances builds its own
 * weights and sums from them and changes no member, so one object serves many draws. Sums over all
 * drawn features are taken first, with gaps as zeros, and each pair then subtracts what its
 * partner lacks.
 */
#include "core/pairwise_correlation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace core {
namespace {

// A sum of squared deviations this close to the sum of squares it was
// taken from is rounding, not spread.
constexpr double spread_floor = 16 * std::numeric_limits<double>::epsilon();

// Rows of the sums of products taken together, so that each feature's
// values are read once per block.
constexpr std::size_t block_rows = 4;

struct MissingDrawn {
  std::size_t feature;
  double weight;
};

// The sums of one thing over the drawn features that the other thing has.
struct PairSums {
  double count, sum, squares;
};

}  // namespace

PairwiseCorrelation::PairwiseCorrelation(const double* values, std::size_t things, std::size_t features,
                                         CorrelationDistance kind)
    : things_(things), features_(features), kind_(kind), centred_(things * features), missing_(things) {
  for (std::size_t t = 0; t < things; ++t) {
    const double* row = values + t * features;
    double sum = 0;
    std::size_t present = 0;
    for (std::size_t f = 0; f < features; ++f) {
      if (std::isnan(row[f])) {
        // Features are appended in increasing order, which the merge of two lists in
        // weight_missing_in_both relies on.
        missing_[t].push_back(f);
      } else {
        sum += row[f];
        ++present;
      }
    }
    const double mean = present == 0 ? 0.0 : sum / static_cast<double>(present);
    for (std::size_t f = 0; f < features; ++f) {
      centred_[f * things + t] = std::isnan(row[f]) ? 0.0 : row[f] - mean;
    }
  }
}

template <class Value>
void PairwiseCorrelation::distances(std::span<const std::size_t> drawn, std::span<Value> cells) const {
  const std::size_t p = things_;
  if (cells.size() != p * (p - 1) / 2 && !(p < 2 && cells.empty())) {
    throw std::invalid_argument("correlation distances of " + std::to_string(p) + " things fill " +
                                std::to_string(p * (p - 1) / 2) + " cells, not " + std::to_string(cells.size()));
  }
  if (p < 2) return;

  // How often each feature was drawn, and the features drawn, in order.
  std::vector<double> weight(features_, drawn.empty() ? 1.0 : 0.0);
  // Drawing 2, 0, 2 from four features gives the weights 1, 0, 2, 0, the distinct features 0 and
  // 2, and a total of 3.
  for (const std::size_t f : drawn) {
    if (f >= features_) {
      throw std::invalid_argument("feature " + std::to_string(f) + " drawn from " + std::to_string(features_));
    }
    weight[f] += 1;
  }
  std::vector<std::size_t> distinct;
  for (std::size_t f = 0; f < features_; ++f) {
    if (weight[f] > 0) distinct.push_back(f);
  }
  double total = 0;
  for (const std::size_t f : distinct) total += weight[f];

  // Each thing's sums over every drawn feature (0 where it has no value).
  std::vector<double> sum(p, 0.0), squares(p, 0.0);
  for (const std::size_t f : distinct) {
    const double* column = &centred_[f * p];
    const double w = weight[f];
    for (std::size_t t = 0; t < p; ++t) {
      sum[t] += w * column[t];
      squares[t] += w * column[t] * column[t];
    }
  }
  std::vector<std::vector<MissingDrawn>> missing(p);
  std::vector<double> missing_weight(p, 0.0);
  for (std::size_t t = 0; t < p; ++t) {
    for (const std::size_t f : missing_[t]) {
      if (weight[f] == 0) continue;
      missing[t].push_back({f, weight[f]});
      missing_weight[t] += weight[f];
    }
  }

  // Thing a's sums over the drawn features where b has a value.
  auto sums_without = [&](std::size_t a, std::size_t b) {
    // The count leaves out only what a itself lacks; the caller takes off b's gaps. In the two
    // sums, a feature that both lack needs no care, as a's stored value there is 0.
    PairSums sums{total - missing_weight[a], sum[a], squares[a]};
    for (const MissingDrawn& m : missing[b]) {
      const double value = centred_[m.feature * p + a];
      sums.sum -= m.weight * value;
      sums.squares -= m.weight * value * value;
    }
    return sums;
  };
  auto weight_missing_in_both = [&](std::size_t a, std::size_t b) {
    double both = 0;
    auto i = missing[a].begin(), j = missing[b].begin();
    while (i != missing[a].end() && j != missing[b].end()) {
      if (i->feature < j->feature) {
        ++i;
      } else if (j->feature < i->feature) {
        ++j;
      } else {
        both += i->weight;
        ++i, ++j;
      }
    }
    return both;
  };

  std::vector<double> products(block_rows * p);
  std::size_t cell = 0;
  // The last thing starts no row, having no later partner: 6 things give a block of 4 rows and one
  // of 1.
  for (std::size_t first = 0; first + 1 < p; first += block_rows) {
    const std::size_t rows = std::min(block_rows, p - 1 - first);
    std::fill(products.begin(), products.end(), 0.0);
    for (const std::size_t f : distinct) {
      const double* column = &centred_[f * p];
      for (std::size_t r = 0; r < rows; ++r) {
        const double scaled = weight[f] * column[first + r];
        if (scaled == 0) continue;
        double* out = &products[r * p];
        for (std::size_t t = first + r + 1; t < p; ++t) out[t] += scaled * column[t];
      }
    }
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t a = first + r;
      for (std::size_t b = a + 1; b < p; ++b, ++cell) {
        const PairSums x = sums_without(a, b);
        const PairSums y = sums_without(b, a);
        // Features missing in both were taken off twice and are added back: a total of 10 with 3
        // and 2 missing, 1 of them in both, leaves 6.
        const double count = x.count - missing_weight[b] + weight_missing_in_both(a, b);
        const double spread_x = x.squares - x.sum * x.sum / count;
        const double spread_y = y.squares - y.sum * y.sum / count;
        double distance = std::numeric_limits<double>::quiet_NaN();
        // The count is of draws, so one feature drawn twice passes the first test; its spread is
        // then rounding at most, and the floor rejects it. The strict comparison also rejects
        // values that are all 0, where both sides are 0.
        if (count >= 2 && spread_x > spread_floor * x.squares && spread_y > spread_floor * y.squares) {
          // A gap on either side is stored as 0 and adds nothing to the products, so these need no
          // correction for missing values.
          const double together = products[r * p + b] - x.sum * y.sum / count;
          // Rounding can push the quotient slightly past 1 in size; the clamp keeps the distance
          // from falling below 0.
          const double correlation = std::clamp(together / (std::sqrt(spread_x) * std::sqrt(spread_y)), -1.0, 1.0);
          distance = 1.0 - (kind_ == CorrelationDistance::absolute ? std::fabs(correlation) : correlation);
        }
        cells[cell] = static_cast<Value>(distance);
      }
    }
  }
}

// The template's body is visible only here, so callers elsewhere can link against just these two
// cell types.
template void PairwiseCorrelation::distances(std::span<const std::size_t>, std::span<float>) const;
template void PairwiseCorrelation::distances(std::span<const std::size_t>, std::span<double>) const;

}  // namespace core
