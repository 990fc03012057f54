// Correlation distances over the features two things both have, as
// pvclust takes them, for the full data and for a replicate's draws.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "core/pairwise_correlation.h"

namespace core {
namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// Pearson's r of things a and b over the drawn features both have, by the
// two-pass formula: the test's own reference.
double reference_distance(const std::vector<double>& values, std::size_t features, std::size_t a, std::size_t b,
                          const std::vector<std::size_t>& drawn, CorrelationDistance kind) {
  std::vector<double> x, y;
  for (const std::size_t f : drawn) {
    const double u = values[a * features + f], v = values[b * features + f];
    if (std::isnan(u) || std::isnan(v)) continue;
    x.push_back(u);
    y.push_back(v);
  }
  if (x.size() < 2) return missing;
  double mx = 0, my = 0;
  for (std::size_t k = 0; k < x.size(); ++k) mx += x[k], my += y[k];
  mx /= static_cast<double>(x.size());
  my /= static_cast<double>(x.size());
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    sxy += (x[k] - mx) * (y[k] - my);
    sxx += (x[k] - mx) * (x[k] - mx);
    syy += (y[k] - my) * (y[k] - my);
  }
  if (sxx == 0 || syy == 0) return missing;
  const double r = sxy / std::sqrt(sxx * syy);
  return 1 - (kind == CorrelationDistance::absolute ? std::fabs(r) : r);
}

struct RandomTable {
  std::size_t things, features;
  std::vector<double> values;
};

// Values around an offset far from 0 (which the one-pass sums must not
// suffer from), a share of them missing.
RandomTable random_table(std::size_t things, std::size_t features, double missing_share, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::normal_distribution<double> value(1000.0, 3.0);
  std::bernoulli_distribution absent(missing_share);
  RandomTable table{things, features, std::vector<double>(things * features)};
  for (double& v : table.values) v = absent(generator) ? missing : value(generator);
  return table;
}

void expect_reference(const RandomTable& table, const std::vector<std::size_t>& drawn, CorrelationDistance kind) {
  const PairwiseCorrelation correlation(table.values.data(), table.things, table.features, kind);
  std::vector<double> cells(table.things * (table.things - 1) / 2);
  correlation.distances<double>(drawn, cells);
  std::vector<std::size_t> every;
  for (std::size_t f = 0; f < table.features; ++f) every.push_back(f);
  std::size_t cell = 0;
  for (std::size_t a = 0; a < table.things; ++a) {
    for (std::size_t b = a + 1; b < table.things; ++b, ++cell) {
      const double expected =
          reference_distance(table.values, table.features, a, b, drawn.empty() ? every : drawn, kind);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(cells[cell])) << a << ", " << b;
      } else {
        EXPECT_NEAR(cells[cell], expected, 1e-12) << a << ", " << b;
      }
    }
  }
}

TEST(PairwiseCorrelation, AsTheTwoPassFormulaOverTheFeaturesBothHave) {
  struct Case {
    const char* name;
    std::size_t things, features;
    double missing_share;
    bool draw;
    CorrelationDistance kind;
  };
  const Case cases[] = {
      {"complete, every feature", 9, 40, 0.0, false, CorrelationDistance::centred},
      {"a tenth missing, every feature", 11, 60, 0.1, false, CorrelationDistance::centred},
      {"a tenth missing, drawn with repeats", 11, 60, 0.1, true, CorrelationDistance::centred},
      {"half missing, drawn with repeats", 7, 30, 0.5, true, CorrelationDistance::centred},
      {"a tenth missing, absolute", 10, 50, 0.1, true, CorrelationDistance::absolute},
      {"more things than a block of rows holds", 13, 20, 0.05, true, CorrelationDistance::centred},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RandomTable table = random_table(c.things, c.features, c.missing_share, seed++);
    std::vector<std::size_t> drawn;
    if (c.draw) {
      std::mt19937_64 generator(seed);
      std::uniform_int_distribution<std::size_t> feature(0, c.features - 1);
      for (std::size_t k = 0; k < c.features * 3 / 2; ++k) drawn.push_back(feature(generator));
    }
    expect_reference(table, drawn, c.kind);
  }
}

// No correlation where a thing is constant over the features of the pair,
// or where two things share fewer than two features.
TEST(PairwiseCorrelation, NoCorrelationWithoutSpreadOrSharedFeatures) {
  const std::vector<double> values = {
      5, 5, 5, 1,             // thing 0: constant on features 0 to 2
      1, 2, 3, 4,             // thing 1
      missing, missing, 7, 2, // thing 2: shares features 2 and 3 only
      missing, 4, missing, 3, // thing 3: with thing 2, feature 3 only
  };
  const PairwiseCorrelation correlation(values.data(), 4, 4, CorrelationDistance::centred);
  std::vector<double> cells(6);
  correlation.distances<double>(std::vector<std::size_t>{}, cells);
  // (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
  EXPECT_FALSE(std::isnan(cells[0]));
  EXPECT_FALSE(std::isnan(cells[3]));
  EXPECT_TRUE(std::isnan(cells[5]));
  const std::vector<std::size_t> constant_for_zero = {0, 1, 1, 2, 0};
  correlation.distances<double>(constant_for_zero, cells);
  EXPECT_TRUE(std::isnan(cells[0]));
  EXPECT_TRUE(std::isnan(cells[1]));
  EXPECT_TRUE(std::isnan(cells[2]));
  // Thing 3 has only feature 1 among the drawn: two values, but equal.
  EXPECT_TRUE(std::isnan(cells[4]));
  const std::vector<std::size_t> spread_for_all = {0, 1, 3, 3, 1};
  correlation.distances<double>(spread_for_all, cells);
  EXPECT_FALSE(std::isnan(cells[0]));
  EXPECT_FALSE(std::isnan(cells[4]));
}

TEST(PairwiseCorrelation, RefusesCellsOfAnotherNumberAndFeaturesBeyondTheLast) {
  const std::vector<double> values(12, 1.0);
  const PairwiseCorrelation correlation(values.data(), 3, 4, CorrelationDistance::centred);
  std::vector<float> two(2), three(3);
  EXPECT_THROW(correlation.distances<float>(std::vector<std::size_t>{}, two), std::invalid_argument);
  EXPECT_THROW(correlation.distances<float>(std::vector<std::size_t>{0, 4}, three), std::invalid_argument);
}

}  // namespace
}  // namespace core
