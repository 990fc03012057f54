// The distances between observations: each metric's arithmetic and missing
// values on small tables worked out by hand, and what must not change a
// cell (the threads, a pair's place among the lanes, the precision, a
// choice of features). The peers' own functions check the bits on random
// tables in the Python and R tests.

#include "core/distances.h"
#include "core/distance_band.h"
#include "core/metric_names.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Table = std::vector<std::vector<double>>;

std::vector<double> row_major(const Table& table) {
  std::vector<double> values;
  for (const auto& row : table) values.insert(values.end(), row.begin(), row.end());
  return values;
}

std::vector<double> distances(const Table& table, DistanceMeasure measure, unsigned threads = 1,
                              std::vector<std::size_t> features = {}, DistanceNotes* notes = nullptr) {
  const std::vector<double> values = row_major(table);
  const Observations observations{values.data(), table.size(), table.empty() ? 0 : table[0].size()};
  std::vector<double> cells(condensed_size(table.size()));
  const DistanceNotes met = condensed_distances<double>(observations, measure, features, cells, threads);
  if (notes != nullptr) *notes = met;
  return cells;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Equal bits, or both NaN other than R's NA (whose bits matter to R).
bool same_cell(double a, double b) {
  if (bits(a) == r_missing_bits || bits(b) == r_missing_bits) return bits(a) == bits(b);
  return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b));
}

void expect_cells(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t c = 0; c < got.size(); ++c) {
    EXPECT_TRUE(same_cell(got[c], expected[c])) << "cell " << c << ": " << got[c] << " for " << expected[c];
  }
}

// --- Each metric on a table worked out by hand -------------------------

struct MetricCase {
  const char* name;
  DistanceMeasure measure;
  Table table;
  std::vector<double> cells;
};

const double na = std::bit_cast<double>(r_missing_bits);

const MetricCase metric_cases[] = {
    // SciPy's: the sums in feature order from 0.
    {"euclidean", {Metric::euclidean}, {{1, 2, 0}, {4, 6, 0}, {1, 2, 0}}, {5, 0, 5}},
    {"euclidean lets NaN through", {Metric::euclidean}, {{1, nan}, {4, 6}}, {nan}},
    {"sqeuclidean", {Metric::sqeuclidean}, {{1, 2, 0}, {4, 6, 0}}, {25}},
    {"cityblock", {Metric::cityblock}, {{1, 2, 0}, {4, -6, 0}}, {11}},
    {"chebyshev passes NaN over", {Metric::chebyshev}, {{0, nan, 3}, {1, 2, 0.5}}, {2.5}},
    {"minkowski 3", {Metric::minkowski, 3}, {{1, 2}, {4, 6}}, {std::pow(27.0 + 64.0, 1.0 / 3.0)}},
    {"minkowski infinity is chebyshev", {Metric::minkowski, inf}, {{0, nan, 3}, {1, 2, 0.5}}, {2.5}},
    {"minkowski 1 is cityblock", {Metric::minkowski, 1}, {{1, 2, 0}, {4, -6, 0}}, {11}},
    {"cosine", {Metric::cosine}, {{1, 0}, {0, 1}, {2, 0}}, {1, 0, 1}},
    {"cosine of a zero row", {Metric::cosine}, {{0, 0}, {0, 1}}, {nan}},
    // Centred on their means, the rows are (-1, 1, -1, 1), its opposite and twice it.
    {"correlation", {Metric::correlation}, {{1, 3, 1, 3}, {3, 1, 3, 1}, {0, 4, 0, 4}}, {2, 0, 2}},
    {"canberra adds 0 where both are 0", {Metric::canberra}, {{1, 2, 0}, {4, 6, 0}}, {3.0 / 5 + 4.0 / 8}},
    {"braycurtis", {Metric::braycurtis}, {{1, 2, 0}, {4, 6, 0}}, {7.0 / 13}},
    {"hamming counts NaN as differing", {Metric::hamming}, {{1, 2, nan}, {1, 5, nan}}, {2.0 / 3}},
    {"jaccard among the non-zero", {Metric::jaccard}, {{1, 0, 0, 2}, {1, 3, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {2.0 / 3, 1, 1, 1, 1, 0}},
    // R's: features with NA passed over, the rest scaled up to all.
    {"r_euclidean scales up", {Metric::r_euclidean}, {{1, nan, 3}, {2, 5, 3}}, {std::sqrt(1.0 / (2.0 / 3.0))}},
    {"r_euclidean without a feature left", {Metric::r_euclidean}, {{nan, 1}, {2, nan}}, {na}},
    {"r_euclidean passes Inf - Inf over", {Metric::r_euclidean}, {{inf, 1}, {inf, 3}}, {std::sqrt(4.0 / 0.5)}},
    {"r_manhattan", {Metric::r_manhattan}, {{1, nan, 3, 0}, {2, 5, 0, 0}}, {4.0 / (3.0 / 4.0)}},
    {"r_maximum is not scaled", {Metric::r_maximum}, {{1, nan, 3}, {2, 5, 0}, {nan, nan, nan}}, {3, na, na}},
    {"r_canberra passes 0 and 0 over", {Metric::r_canberra}, {{0, 1}, {0, 3}}, {0.5 / 0.5}},
    {"r_canberra passes Inf - Inf over", {Metric::r_canberra}, {{inf, 1}, {inf, 3}}, {0.5 / 0.5}},
    {"r_canberra takes Inf / Inf as 1", {Metric::r_canberra}, {{inf, 1}, {1, 3}}, {1.0 + 0.5}},
    {"r_canberra of opposite signs", {Metric::r_canberra}, {{1, -2}, {-3, 5}}, {2}},
    {"r_binary", {Metric::r_binary}, {{1, 0, 0, inf}, {1, 2, 0, 1}, {nan, inf, nan, nan}}, {0.5, na, na}},
    {"r_binary of zeros", {Metric::r_binary}, {{0, 0}, {0, 0}}, {0}},
    {"r_minkowski", {Metric::r_minkowski, 3}, {{1, nan}, {3, 1}}, {std::pow(8.0 / 0.5, 1.0 / 3.0)}},
    // vegan's: NaN passed over without scaling, tiny cells to 0.
    {"vegan_bray", {Metric::vegan_bray}, {{1, nan, 3}, {3, 2, 1}}, {0.5}},
    {"vegan_bray sets a tiny cell to 0", {Metric::vegan_bray}, {{1e20, 1}, {1e20, 1.5}}, {0}},
    {"vegan_bray without a feature left", {Metric::vegan_bray}, {{nan, 1}, {2, nan}}, {na}},
};

TEST(Distances, EachMetricByHand) {
  for (const MetricCase& c : metric_cases) {
    SCOPED_TRACE(c.name);
    expect_cells(distances(c.table, c.measure), c.cells);
  }
}

TEST(Distances, RBinaryNotesAnInfiniteFeature) {
  DistanceNotes notes;
  distances({{1, 0}, {1, 2}}, {Metric::r_binary}, 1, {}, &notes);
  EXPECT_FALSE(notes.non_finite_as_missing);
  distances({{1, inf}, {1, 2}}, {Metric::r_binary}, 1, {}, &notes);
  EXPECT_TRUE(notes.non_finite_as_missing);
}

// --- What must not change a cell ----------------------------------------

// Values of several magnitudes, zeros, a repeated row and a zero row, so
// that every metric's rounding is exercised.
Table random_table(std::size_t rows, std::size_t columns, bool missing, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> magnitude(-3, 3);
  std::uniform_real_distribution<double> uniform;
  Table table(rows, std::vector<double>(columns));
  for (auto& row : table) {
    for (double& value : row) {
      value = uniform(random) < 0.2 ? 0.0 : normal(random) * std::pow(10.0, magnitude(random));
      if (missing && uniform(random) < 0.05) value = nan;
    }
  }
  table[3] = table[1];
  table[5].assign(columns, 0.0);
  return table;
}

const DistanceMeasure all_specs[] = {
    {Metric::euclidean},   {Metric::sqeuclidean}, {Metric::cityblock},  {Metric::chebyshev},   {Metric::minkowski, 3},
    {Metric::cosine},      {Metric::correlation}, {Metric::canberra},   {Metric::braycurtis},  {Metric::hamming},
    {Metric::jaccard},     {Metric::r_euclidean}, {Metric::r_maximum},  {Metric::r_manhattan}, {Metric::r_canberra},
    {Metric::r_binary},    {Metric::r_minkowski, 0.5}, {Metric::vegan_bray},
};

std::string name_of(const DistanceMeasure& measure) { return "metric " + std::to_string(static_cast<int>(measure.metric)); }

// Enough rows for threads to pay and for every width of lanes to be used.
TEST(Distances, SameCellsForEveryThreadCount) {
  const Table table = random_table(1000, 9, true, 1);
  for (const DistanceMeasure& measure : all_specs) {
    SCOPED_TRACE(name_of(measure));
    const std::vector<double> alone = distances(table, measure, 1);
    expect_cells(distances(table, measure, 3), alone);
    expect_cells(distances(table, measure, 8), alone);
    expect_cells(distances(table, measure, 0), alone);  // as many as the machine runs
  }
}

// A row put in front moves every pair to another lane: a lane that took
// another lane's value, or a pair its neighbour's feature, shows.
TEST(Distances, APairsCellDoesNotDependOnItsLane) {
  const Table table = random_table(45, 7, true, 2);
  Table shifted = table;
  shifted.insert(shifted.begin(), table[10]);
  const std::size_t n = table.size();
  for (const DistanceMeasure& measure : all_specs) {
    SCOPED_TRACE(name_of(measure));
    const std::vector<double> cells = distances(table, measure);
    const std::vector<double> moved = distances(shifted, measure);
    std::vector<double> expected;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) expected.push_back(moved[(i + 1) * (n + 1) - (i + 1) * (i + 2) / 2 + (j - i - 1)]);
    }
    expect_cells(cells, expected);
  }
}

// A single run rounds each double cell once.
TEST(Distances, SingleCellsAreTheDoubleCellsRounded) {
  const Table table = random_table(60, 11, true, 3);
  const std::vector<double> values = row_major(table);
  const Observations observations{values.data(), table.size(), table[0].size()};
  for (const DistanceMeasure& measure : all_specs) {
    SCOPED_TRACE(name_of(measure));
    const std::vector<double> cells = distances(table, measure);
    std::vector<float> single(cells.size());
    condensed_distances<float>(observations, measure, {}, single, 4);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const auto rounded = static_cast<float>(cells[c]);
      EXPECT_TRUE(std::bit_cast<std::uint32_t>(single[c]) == std::bit_cast<std::uint32_t>(rounded) ||
                  (std::isnan(single[c]) && std::isnan(rounded)))
          << "cell " << c;
    }
  }
}

// The kernels are compiled for three instruction sets, of which a run uses
// the widest the processor has: each must give the bits of the others in
// both precisions (any NaN for a NaN, which of two NaNs an addition keeps
// being the compiler's choice of operand order, but R's NA for R's NA).
template <class Value>
std::vector<Value> band_cells(const distance_detail::Prepared& table, int instructions) {
  std::vector<Value> cells(condensed_size(table.rows));
  if (instructions == 0) distance_detail::fill_band_baseline(table, 0, table.rows, cells.data());
  if (instructions == 2) distance_detail::fill_band_avx2(table, 0, table.rows, cells.data());
  if (instructions == 512) distance_detail::fill_band_avx512(table, 0, table.rows, cells.data());
  return cells;
}

void expect_same_bits(const std::vector<float>& got, const std::vector<float>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t c = 0; c < got.size(); ++c) {
    EXPECT_TRUE(std::bit_cast<std::uint32_t>(got[c]) == std::bit_cast<std::uint32_t>(expected[c]) ||
                (std::isnan(got[c]) && std::isnan(expected[c])))
        << "cell " << c << ": " << got[c] << " for " << expected[c];
  }
}

TEST(Distances, EveryInstructionSetGivesTheSameBits) {
#if defined(__x86_64__) && defined(__GNUC__)
  std::vector<int> instruction_sets = {0};
  if (__builtin_cpu_supports("avx2")) instruction_sets.push_back(2);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) instruction_sets.push_back(512);
  if (instruction_sets.size() == 1) GTEST_SKIP() << "this processor has neither AVX2 nor AVX-512";
  Table table = random_table(75, 9, true, 5);
  table[7][2] = inf;
  table[9][0] = -inf;
  const std::vector<double> values = row_major(table);
  const Observations observations{values.data(), table.size(), table[0].size()};
  for (const DistanceMeasure& measure : all_specs) {
    SCOPED_TRACE(name_of(measure));
    const distance_detail::Prepared prepared = distance_detail::prepare(observations, measure, {});
    for (std::size_t k = 1; k < instruction_sets.size(); ++k) {
      SCOPED_TRACE(instruction_sets[k]);
      expect_cells(band_cells<double>(prepared, instruction_sets[k]), band_cells<double>(prepared, 0));
      expect_same_bits(band_cells<float>(prepared, instruction_sets[k]), band_cells<float>(prepared, 0));
    }
  }
#else
  GTEST_SKIP() << "one instruction set on this processor";
#endif
}

// Features chosen (a column twice, one left out, in another order) give the
// cells of the table that holds those columns.
TEST(Distances, ChosenFeaturesAreThoseColumns) {
  const Table table = random_table(30, 5, false, 4);
  const std::vector<std::size_t> features = {4, 0, 0, 2, 4, 4};
  Table chosen;
  for (const auto& row : table) {
    std::vector<double> columns;
    for (const std::size_t f : features) columns.push_back(row[f]);
    chosen.push_back(columns);
  }
  for (const DistanceMeasure& measure : all_specs) {
    SCOPED_TRACE(name_of(measure));
    expect_cells(distances(table, measure, 1, features), distances(chosen, measure));
  }
}

TEST(Distances, FewerThanTwoRowsHaveNoCells) {
  EXPECT_TRUE(distances({}, {Metric::euclidean}).empty());
  EXPECT_TRUE(distances({{1, 2}}, {Metric::euclidean}).empty());
}

// --- Refusals -------------------------------------------------------------

TEST(Distances, Refusals) {
  const std::vector<double> values = {1, 2, 3, 4, 5, 6};
  const Observations observations{values.data(), 3, 2};
  std::vector<double> two(2), three(3);
  const std::vector<std::size_t> past_the_last = {0, 2};
  const DistanceMeasure euclidean{Metric::euclidean};
  EXPECT_THROW(condensed_distances<double>(observations, euclidean, {}, two, 1), std::invalid_argument);
  EXPECT_THROW(condensed_distances<double>(observations, euclidean, past_the_last, three, 1), std::invalid_argument);
  for (const double p : {0.0, -1.0, inf, nan}) {
    SCOPED_TRACE(p);
    EXPECT_THROW(condensed_distances<double>(observations, {Metric::r_minkowski, p}, {}, three, 1), std::invalid_argument);
  }
  EXPECT_NO_THROW(condensed_distances<double>(observations, {Metric::r_minkowski, 0.5}, {}, three, 1));
}

// --- Names -----------------------------------------------------------------

TEST(MetricNames, SciPysAndRsNamesForTheSameWord) {
  EXPECT_EQ(scipy_metric("euclidean"), Metric::euclidean);
  EXPECT_EQ(r_method("euclidean"), Metric::r_euclidean);
  EXPECT_EQ(scipy_metric("cblock"), Metric::cityblock);
  EXPECT_EQ(scipy_metric("matching"), Metric::hamming);
  EXPECT_EQ(r_method("bray"), Metric::vegan_bray);
  EXPECT_EQ(scipy_metric("bray"), std::nullopt);
  EXPECT_EQ(r_method("cityblock"), std::nullopt);
  EXPECT_EQ(r_method("euc"), std::nullopt);  // R's partial names are the R function's to complete
  EXPECT_EQ(scipy_metric_names(),
            "braycurtis, canberra, chebyshev, cityblock, correlation, cosine, euclidean, hamming, jaccard, minkowski, "
            "sqeuclidean");
}

}  // namespace
}  // namespace core
