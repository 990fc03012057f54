// The searches, merge_groups and the merge loop of the clustering core.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/agglomeration.h"
#include "core/merge_loop.h"
#include "support/literal_upgma.h"

namespace core {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using Rows = std::vector<std::vector<float>>;

ProximityMatrix matrix_of(const Rows& rows) {
  ProximityMatrix matrix(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows.size(); ++c) matrix.at(r + 1, c + 1) = rows[r][c];
  }
  return matrix;
}

// A symmetric matrix with the given cells above the diagonal, row by row,
// and zeros on the diagonal.
ProximityMatrix symmetric(std::size_t n, const std::vector<float>& upper) {
  ProximityMatrix matrix(n);
  std::size_t next = 0;
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = r + 1; c <= n; ++c) matrix.at(r, c) = matrix.at(c, r) = upper[next++];
  }
  return matrix;
}

ProximityMatrix all_cells(std::size_t n, float value) {
  return symmetric(n, std::vector<float>(n * (n - 1) / 2, value));
}

// Merge values are doubles; in single precision they hold floats exactly.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_steps(const MergeRun& run, const std::vector<MergeStep>& expected, std::int32_t stuck = 0) {
  EXPECT_EQ(run.stuck_merge, stuck);
  ASSERT_EQ(run.steps.size(), expected.size());
  for (std::size_t s = 0; s < expected.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    const MergeStep& a = run.steps[s];
    const MergeStep& b = expected[s];
    EXPECT_EQ(a.keep_label, b.keep_label);
    EXPECT_EQ(a.drop_label, b.drop_label);
    EXPECT_EQ(a.new_size, b.new_size);
    EXPECT_EQ(a.merge_number, b.merge_number);
    EXPECT_TRUE(same_bits(a.merge_value, b.merge_value) || (std::isnan(a.merge_value) && std::isnan(b.merge_value)))
        << a.merge_value << " vs " << b.merge_value;
  }
}

// --- The searches --------------------------------------------------------

struct SearchCase {
  const char* name;
  DataKind kind;
  std::size_t n;
  std::vector<float> upper;  // cells above the diagonal, row by row
  std::size_t keep, drop;
  float value;
};

const SearchCase search_cases[] = {
    {"largest similarity", DataKind::similarity, 4, {1, 7, 2, 3, 5, 0.5}, 1, 3, 7},
    {"smallest dissimilarity", DataKind::dissimilarity, 4, {4, 7, 2, 3, 5, 0.5}, 3, 4, 0.5},
    // The difference with a NaN best is not greater than zero, so the cell
    // after the NaN is taken too; from there on the scan compares as usual.
    {"NaN first, then the usual comparisons", DataKind::similarity, 4, {nan, 1, 2, 3, 9, 0.5}, 2, 4, 9},
    {"NaN in the middle resets the best", DataKind::similarity, 4, {5, 1, 2, nan, 0.1f, 0.05f}, 2, 4, 0.1f},
    {"NaN in the last cell is chosen", DataKind::similarity, 4, {5, 1, 2, 3, 9, nan}, 3, 4, nan},
    {"NaN dissimilarities are passed over", DataKind::dissimilarity, 4, {nan, 3, 2, nan, 1, nan}, 2, 4, 1},
    {"NaN dissimilarity after the best", DataKind::dissimilarity, 3, {0.5, nan, 2}, 1, 2, 0.5},
    // Every cell equal to the best also takes the pair: the last tie wins.
    {"tie on similarities", DataKind::similarity, 4, {3, 1, 3, 2, 3, 1}, 2, 4, 3},
    {"tie on dissimilarities", DataKind::dissimilarity, 4, {1, 1, 5, 5, 1, 5}, 2, 4, 1},
    {"infinite similarity", DataKind::similarity, 3, {infinity, 2, 3}, 1, 2, infinity},
    {"minus infinite dissimilarity", DataKind::dissimilarity, 3, {1, -infinity, 0}, 1, 3, -infinity},
    // The start values count as found values.
    {"similarity at the start value", DataKind::similarity, 3, {-20000, -10000, -30000}, 1, 3, -10000},
    {"dissimilarity at the start value", DataKind::dissimilarity, 3, {2e6f, 3e6f, 1e6f}, 2, 3, 1e6f},
    {"all similarities at the start value", DataKind::similarity, 3, {-10000, -10000, -10000}, 2, 3, -10000},
};

TEST(CoreSearch, ChoosesThePairAsTheScanRuleSays) {
  for (const SearchCase& c : search_cases) {
    SCOPED_TRACE(c.name);
    const ProximityMatrix matrix = symmetric(c.n, c.upper);
    const std::optional<ChosenPair> chosen = find_closest_pair(matrix, LiveGroups(c.n), c.kind, Limits::legacy);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->keep_row, c.keep);
    EXPECT_EQ(chosen->drop_row, c.drop);
    EXPECT_TRUE(same_bits(chosen->merge_value, c.value)) << chosen->merge_value;
  }
}

// Only cells above the diagonal of the live rows are compared: a lower
// triangle or a diagonal that would win is not looked at, nor is the row
// and column of an absorbed group.
TEST(CoreSearch, ReadsOnlyLiveCellsAboveTheDiagonal) {
  ProximityMatrix matrix = matrix_of({{100, 5, 6, 99}, {100, 100, 7, 99}, {100, 100, 100, 99}, {99, 99, 99, 100}});
  LiveGroups groups(4);
  merge_groups(matrix, groups, 3, 4);  // column 3 becomes the average with 99
  const std::optional<ChosenPair> similarity = find_largest_similarity(matrix, groups, Limits::legacy);
  ASSERT_TRUE(similarity);
  EXPECT_EQ(similarity->keep_row, 2u);
  EXPECT_EQ(similarity->drop_row, 3u);
  EXPECT_EQ(similarity->merge_value, 53);

  for (std::size_t r = 1; r <= 4; ++r) {
    for (float& cell : matrix.row(r)) cell = -cell;
  }
  const std::optional<ChosenPair> dissimilarity = find_smallest_dissimilarity(matrix, groups, Limits::legacy);
  ASSERT_TRUE(dissimilarity);
  EXPECT_EQ(dissimilarity->keep_row, 2u);
  EXPECT_EQ(dissimilarity->drop_row, 3u);
}

// Beyond the legacy start values nothing is joined; without limits every
// finite value can be.
TEST(CoreSearch, TakesNoPairOutsideTheStartValue) {
  struct Case {
    const char* name;
    DataKind kind;
    float value;  // every cell above the diagonal
    bool unlimited_takes;
  };
  const Case cases[] = {
      {"similarities just below the start value", DataKind::similarity, std::nextafter(-10000.0f, -infinity), true},
      {"minus infinite similarities", DataKind::similarity, -infinity, true},
      {"dissimilarities just above the start value", DataKind::dissimilarity, std::nextafter(1e6f, infinity), true},
      {"huge dissimilarities", DataKind::dissimilarity, 3e38f, true},
      {"NaN dissimilarities", DataKind::dissimilarity, nan, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProximityMatrix matrix = all_cells(4, c.value);
    EXPECT_FALSE(find_closest_pair(matrix, LiveGroups(4), c.kind, Limits::legacy));
    EXPECT_EQ(find_closest_pair(matrix, LiveGroups(4), c.kind, Limits::none).has_value(), c.unlimited_takes);
  }
}

// --- merge_groups --------------------------------------------------------

// Joins things first .. first + size - 1 into one group, whose cells to the
// others are then averages of equal values, unchanged.
void make_group(ProximityMatrix& matrix, LiveGroups& groups, std::size_t first, std::size_t size) {
  for (std::size_t t = first + 1; t < first + size; ++t) merge_groups(matrix, groups, first, t);
}

// The new column is the size-weighted average of the two old columns,
// evaluated in double and rounded to float once, when stored.
TEST(CoreMerge, AveragesTheTwoColumnsBySize) {
  struct Case {
    const char* name;
    std::size_t size_keep, size_drop;
    float keep_cell, drop_cell;
    float average;
  };
  const Case cases[] = {
      {"equal sizes", 1, 1, 6, 5, 5.5f},
      {"sizes 2 and 3", 2, 3, 1, 11, 7},
      {"sizes 3 and 1", 3, 1, 9, 13, 10},
      // In float arithmetic 3 x 16777215 would round to 50331644 and the
      // result to 12582911; in double the quotient is 12582911.5, stored as
      // 12582912 (ties to even).
      {"rounded once, when stored", 3, 1, 16777215, 1, 12582912},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The keep group's things come first, then the drop group's, then one
    // more thing, the "other".
    const std::size_t n = c.size_keep + c.size_drop + 1;
    ProximityMatrix matrix(n);
    for (std::size_t t = 1; t < n; ++t) {
      matrix.at(t, n) = matrix.at(n, t) = t <= c.size_keep ? c.keep_cell : c.drop_cell;
    }
    LiveGroups groups(n);
    make_group(matrix, groups, 1, c.size_keep);
    make_group(matrix, groups, c.size_keep + 1, c.size_drop);
    merge_groups(matrix, groups, 1, c.size_keep + 1);
    EXPECT_EQ(matrix.at(n, 1), c.average);
    EXPECT_EQ(matrix.at(1, n), c.average);
    EXPECT_EQ(groups.size_of(1), static_cast<std::int32_t>(c.size_keep + c.size_drop));
  }
}

// A merge changes only the kept group's row and column; the absorbed one
// leaves the live rows, and every other cell stays where it is.
TEST(CoreMerge, ChangesOnlyTheKeptRowAndColumn) {
  const std::size_t n = 5;
  ProximityMatrix matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = 1; c <= n; ++c) matrix.at(r, c) = static_cast<float>(10 * r + c);  // cell "rc"
  }
  const ProximityMatrix before = matrix;
  LiveGroups groups(n);
  merge_groups(matrix, groups, 2, 3);
  EXPECT_EQ(groups.rows(), (std::vector<std::int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(groups.size_of(2), 2);
  for (const std::int32_t a : groups.rows()) {
    for (const std::int32_t b : groups.rows()) {
      const auto r = static_cast<std::size_t>(a), c = static_cast<std::size_t>(b);
      if (r == c) continue;  // the diagonal takes part in no choice
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      const std::size_t other = r == 2 ? c : r;
      const float average = static_cast<float>((before.at(other, 2) + static_cast<double>(before.at(other, 3))) / 2.0);
      EXPECT_EQ(matrix.at(r, c), r == 2 || c == 2 ? average : before.at(r, c));
    }
  }
}

// --- The merge loop ------------------------------------------------------

TEST(CoreLoop, WorkedExample) {
  ProximityMatrix matrix = matrix_of({{0, 2, 6, 10}, {2, 0, 5, 9}, {6, 5, 0, 4}, {10, 9, 4, 0}});
  // "N IS" is the new group's size: 4 in the last step, with two groups left.
  expect_steps(run_merge_loop(matrix, DataKind::dissimilarity, Limits::legacy),
               {{1, 2, 2, 1, 2.0f}, {3, 4, 2, 2, 4.0f}, {1, 3, 4, 3, 7.5f}});
}

TEST(CoreLoop, TwoThingsMakeOneStep) {
  for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
    ProximityMatrix matrix = matrix_of({{9, 0.25f}, {0.75f, 9}});
    expect_steps(run_merge_loop(matrix, kind, Limits::legacy), {{1, 2, 2, 1, 0.25f}});
  }
}

// With every cell equal, each step joins the last two groups.
TEST(CoreLoop, AllCellsEqualJoinTheLastTwoGroups) {
  for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
    for (std::int32_t n : {3, 6, 200, 2000}) {
      SCOPED_TRACE(std::to_string(n) + (kind == DataKind::similarity ? " similarity" : " dissimilarity"));
      ProximityMatrix matrix = all_cells(static_cast<std::size_t>(n), 0.5f);
      std::vector<MergeStep> expected;
      for (std::int32_t step = 1; step <= n - 1; ++step) expected.push_back({n - step, n - step + 1, step + 1, step, 0.5f});
      expect_steps(run_merge_loop(matrix, kind, Limits::none), expected);
    }
  }
}

// The labels are the groups' smallest things: a group keeps its label
// whatever rows the groups before it have lost.
TEST(CoreLoop, GroupsAreNamedByTheirSmallestThing) {
  // Things 2 and 3 join first, then 1 with 4, then the two pairs.
  ProximityMatrix matrix = symmetric(4, {9, 8, 2, 1, 7, 9});
  expect_steps(run_merge_loop(matrix, DataKind::dissimilarity, Limits::legacy),
               {{2, 3, 2, 1, 1.0f}, {1, 4, 2, 2, 2.0f}, {1, 2, 4, 3, 8.25f}});
}

// A merge reads the cells below the diagonal of the columns it joins, so a
// matrix whose triangles differ only in the sign of a zero is not
// symmetric: cell (3, 1) holds -0 where (1, 3) holds +0, and the join of
// things 1 and 2 averages it with the -0 of (3, 2) into -0.
TEST(CoreLoop, ReadsTheLowerTriangleBitForBit) {
  ProximityMatrix matrix = matrix_of({{0, -1, 0.0f}, {-1, 0, -0.0f}, {-0.0f, -0.0f, 0}});
  expect_steps(run_merge_loop(matrix, DataKind::dissimilarity, Limits::legacy),
               {{1, 2, 2, 1, -1.0f}, {1, 3, 3, 2, -0.0f}});
}

TEST(CoreLoop, NoPairEndsTheLoopAtThatStep) {
  struct Case {
    const char* name;
    DataKind kind;
    std::vector<float> upper;
    std::int32_t failing_step;
    std::vector<MergeStep> made;
  };
  const Case cases[] = {
      {"no similarity within the start value", DataKind::similarity, {-20000, -30000, -40000}, 1, {}},
      // Things 1 and 2 join, and the average left is still beyond the limit.
      {"second step finds nothing", DataKind::similarity, {0, -30000, -30000}, 2, {{1, 2, 2, 1, 0.0f}}},
      {"every dissimilarity NaN", DataKind::dissimilarity, {nan, nan, nan}, 1, {}},
      {"NaN left after the first join", DataKind::dissimilarity, {1, nan, 2}, 2, {{1, 2, 2, 1, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProximityMatrix matrix = symmetric(3, c.upper);
    expect_steps(run_merge_loop(matrix, c.kind, Limits::legacy), c.made, c.failing_step);
  }
}

// Group-average linkage against its definition: each merge value is the
// mean of the original proximities over every pair of members of the two
// groups, and no other pair of groups has a better mean.
TEST(CoreLoop, GroupAverageMatchesItsDefinitionOnRandomMatrices) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<float> value(0.0f, 100.0f);
  for (int trial = 0; trial < 6; ++trial) {
    const std::size_t n = 8 + 4 * static_cast<std::size_t>(trial);
    const DataKind kind = trial % 2 == 0 ? DataKind::similarity : DataKind::dissimilarity;
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<float> upper(n * (n - 1) / 2);
    for (float& cell : upper) cell = value(random);
    const ProximityMatrix file = symmetric(n, upper);
    ProximityMatrix matrix = file;
    const MergeRun run = run_merge_loop(matrix, kind, Limits::legacy);
    ASSERT_EQ(run.steps.size(), n - 1);

    std::vector<std::vector<std::size_t>> members(n + 1);  // by label; empty once absorbed
    for (std::size_t t = 1; t <= n; ++t) members[t] = {t};
    auto mean = [&](std::size_t a, std::size_t b) {
      double sum = 0;
      for (std::size_t x : members[a]) {
        for (std::size_t y : members[b]) sum += file.at(x, y);
      }
      return sum / static_cast<double>(members[a].size() * members[b].size());
    };
    constexpr double tolerance = 1e-3;  // values below 100, float rounding per step
    for (const MergeStep& step : run.steps) {
      const auto keep = static_cast<std::size_t>(step.keep_label), drop = static_cast<std::size_t>(step.drop_label);
      const double chosen = mean(keep, drop);
      EXPECT_NEAR(step.merge_value, chosen, tolerance);
      for (std::size_t a = 1; a <= n; ++a) {
        for (std::size_t b = a + 1; b <= n; ++b) {
          if (members[a].empty() || members[b].empty()) continue;
          if (kind == DataKind::similarity) {
            EXPECT_LE(mean(a, b), chosen + tolerance);
          } else {
            EXPECT_GE(mean(a, b), chosen - tolerance);
          }
        }
      }
      members[keep].insert(members[keep].end(), members[drop].begin(), members[drop].end());
      members[drop].clear();
      EXPECT_EQ(step.new_size, static_cast<std::int32_t>(members[keep].size()));
    }
  }
}

// The cells of the random matrices of one kind.
struct MatrixFamily {
  const char* name;
  std::vector<float> values;  // drawn at random; none: distinct values in [0, 100)
};

// How the two triangles of a random matrix relate.
enum class Shape {
  symmetric,
  asymmetric,   // every cell drawn on its own
  one_pair_off  // symmetric but for one pair, whose cells differ in their bits (-0 against +0, or by one step)
};

template <class Value = float>
BasicProximityMatrix<Value> random_matrix(std::mt19937& random, std::size_t n, const MatrixFamily& family,
                                          Shape shape) {
  std::uniform_int_distribution<std::size_t> pick(0, family.values.empty() ? 0 : family.values.size() - 1);
  std::uniform_real_distribution<Value> distinct(0, 100);
  auto draw = [&] {
    return family.values.empty() ? distinct(random) : static_cast<Value>(family.values[pick(random)]);
  };
  // Values on the diagonal, which no merge may depend on.
  const Value diagonal[] = {0, 1, std::numeric_limits<Value>::quiet_NaN(), std::numeric_limits<Value>::infinity()};
  BasicProximityMatrix<Value> matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    matrix.at(r, r) = diagonal[random() % std::size(diagonal)];
    for (std::size_t c = r + 1; c <= n; ++c) {
      matrix.at(r, c) = draw();
      matrix.at(c, r) = shape == Shape::asymmetric ? draw() : matrix.at(r, c);
    }
  }
  if (shape == Shape::one_pair_off && n >= 2) {
    const std::size_t r = 1 + random() % (n - 1);
    const std::size_t c = r + 1 + random() % (n - r);
    const Value upper = matrix.at(r, c);
    matrix.at(c, r) = upper == 0 ? -upper : std::nextafter(upper, std::numeric_limits<Value>::infinity());
  }
  return matrix;
}

template <class Value>
std::vector<Value> condensed_cells(const BasicProximityMatrix<Value>& matrix) {
  std::vector<Value> cells;
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = r + 1; c <= matrix.count(); ++c) cells.push_back(matrix.at(r, c));
  }
  return cells;
}

// The loop against the literal algorithm, step by step and bit for bit,
// with both kinds of data and with and without limits: on matrices of few
// distinct values (ties at every step, rows whose best cell a merge takes
// away), of signed zeros, of values at and beyond the start values, of
// extreme and of non-finite values, and of distinct values; symmetric,
// asymmetric and symmetric but for one pair; up to 400 things, so that the
// live groups move together several times. A symmetric finite matrix is
// also clustered on its condensed cells, packed. In double precision the
// distinct values are distinct doubles, and the averages of equal cells
// keep the ties.
template <class Value>
void expect_the_literal_algorithm_bit_for_bit(std::uint32_t seed) {
  const MatrixFamily families[] = {
      {"small integers", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"two values", {0, 1}},
      {"three values", {1, 2, 3}},
      {"signed zeros", {0.5f, 0.25f, -0.0f, 0.0f, 7}},
      {"at and beyond the similarity start value", {-10000, -10000.5f, 5, 9}},
      {"at and beyond the dissimilarity start value", {1000000, 1000000.5f, 3, 2e6f}},
      {"extreme magnitudes", {1e30f, -1e30f, 3.4e38f, -3.4e38f, 1e-40f}},
      {"non-finite", {1, 2, nan, infinity, -infinity}},
      // The kinds of values that the row bests take as the scans do, with
      // one kind that they leave to the scans, for each data kind.
      {"NaN and +inf", {1, 2, 2, nan, infinity}},
      {"+inf", {1, 2, 3, infinity, infinity}},
      {"-inf", {1, 2, 3, -infinity}},
      {"distinct", {}},
  };
  constexpr Shape shapes[] = {Shape::symmetric, Shape::asymmetric, Shape::one_pair_off};
  std::mt19937 random(seed);
  for (int trial = 0; trial < 324; ++trial) {
    const MatrixFamily& family = families[static_cast<std::size_t>(trial) % std::size(families)];
    const Shape shape = shapes[static_cast<std::size_t>(trial) / std::size(families) % std::size(shapes)];
    const std::size_t n = trial % 27 == 26 ? 200 + random() % 201 : 2 + random() % 120;
    const BasicProximityMatrix<Value> start = random_matrix<Value>(random, n, family, shape);
    for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
      for (Limits limits : {Limits::legacy, Limits::none}) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << family.name << ", shape "
                                        << static_cast<int>(shape) << ", n " << n << ", kind "
                                        << static_cast<int>(kind) << ", limits " << static_cast<int>(limits));
        BasicProximityMatrix<Value> matrix = start;
        const MergeRun reference = literal::run_merge_loop(start, kind, limits);
        expect_steps(run_merge_loop(matrix, kind, limits), reference.steps, reference.stuck_merge);
        if (shape == Shape::symmetric && !first_non_finite_cell(start)) {
          SCOPED_TRACE("on the condensed cells");
          std::vector<Value> cells = condensed_cells(start);
          expect_steps(run_merge_loop_on_condensed(std::span<Value>(cells), n, kind, limits), reference.steps,
                       reference.stuck_merge);
        }
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(CoreLoop, EqualsTheLiteralAlgorithmBitForBit) { expect_the_literal_algorithm_bit_for_bit<float>(20261218); }

TEST(CoreLoop, EqualsTheLiteralAlgorithmBitForBitInDouble) {
  expect_the_literal_algorithm_bit_for_bit<double>(20261220);
}

// A team of threads shares the walks of the merges and the passes over the
// whole matrix. With the threshold lowered to a few rows every walk of
// these runs is shared, and every thread count gives the literal steps:
// ties, asymmetric cells, values beyond the legacy limits, both kinds.
TEST(CoreLoop, EveryThreadCountGivesTheLiteralSteps) {
  const MatrixFamily families[] = {
      {"small integers", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"at and beyond the dissimilarity start value", {1000000, 1000000.5f, 3, 2e6f}},
      {"distinct", {}},
  };
  std::mt19937 random(20261219);
  int trial = 0;
  for (const MatrixFamily& family : families) {
    for (Shape shape : {Shape::symmetric, Shape::asymmetric}) {
      for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
        const Limits limits = ++trial % 2 == 0 ? Limits::legacy : Limits::none;
        const ProximityMatrix start = random_matrix(random, 120 + random() % 100, family, shape);
        const MergeRun reference = literal::run_merge_loop(start, kind, limits);
        for (unsigned count : {1u, 2u, 3u, 4u, 8u}) {
          SCOPED_TRACE(testing::Message() << family.name << ", shape " << static_cast<int>(shape) << ", kind "
                                          << static_cast<int>(kind) << ", " << count << " threads");
          LoopThreads threads(count);
          threads.fewest_shared_rows = 8;
          ProximityMatrix shared = start;
          const MergeRun run = run_merge_loop(shared, kind, limits, threads);
          EXPECT_EQ(run.threads, count);
          expect_steps(run, reference.steps, reference.stuck_merge);
          if (shape == Shape::symmetric) {
            std::vector<float> cells = condensed_cells(start);
            expect_steps(run_merge_loop_on_condensed(std::span<float>(cells), start.count(), kind, limits, threads),
                         reference.steps,
                         reference.stuck_merge);
          }
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// The watch sees every step in turn with the run's step count, on the
// row bests, on them with NaN similarities followed, and on the full scans
// of a -inf dissimilarity; when it says stop, the run ends there with the
// steps made so far, as they were.
TEST(CoreLoop, TheWatchSeesEachStepAndCanStopTheRun) {
  const struct {
    MatrixFamily family;
    DataKind kind;
  } cases[] = {{{"small integers", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, DataKind::similarity},
               {{"NaN similarities", {1, 2, nan}}, DataKind::similarity},
               {{"-inf dissimilarities", {1, 2, -infinity}}, DataKind::dissimilarity}};
  std::mt19937 random(20261220);
  for (const auto& [family, kind] : cases) {
    SCOPED_TRACE(family.name);
    const ProximityMatrix start = random_matrix(random, 60, family, Shape::symmetric);
    ProximityMatrix whole = start;
    std::vector<std::int32_t> seen;
    const MergeRun full = run_merge_loop(whole, kind, Limits::legacy, 1,
                                         [&](std::int32_t merge, std::int32_t count) {
                                           EXPECT_EQ(count, 59);
                                           seen.push_back(merge);
                                           return true;
                                         });
    ASSERT_EQ(full.steps.size(), 59u);
    EXPECT_FALSE(full.stopped);
    std::vector<std::int32_t> every_step(59);
    for (std::int32_t m = 1; m <= 59; ++m) every_step[static_cast<std::size_t>(m - 1)] = m;
    EXPECT_EQ(seen, every_step);

    ProximityMatrix stopped_early = start;
    const MergeRun stopped = run_merge_loop(stopped_early, kind, Limits::legacy, 1,
                                            [](std::int32_t merge, std::int32_t) { return merge < 20; });
    EXPECT_TRUE(stopped.stopped);
    expect_steps(stopped, std::vector<MergeStep>(full.steps.begin(), full.steps.begin() + 20));
  }
}

// Found by the fuzz target of the merge loop: after the NaN similarity at
// (1, 2) the scan takes (1, 3) whatever it holds, here a negative zero,
// which the merge value keeps.
TEST(CoreLoop, TheCellAfterANanSimilarityKeepsItsSign) {
  const ProximityMatrix start = matrix_of({{0, nan, -0.0f, 0},
                                           {nan, 0, 0, 0},
                                           {-0.0f, 0, 0, -3.4028235e38f},
                                           {0, 0, -3.4028235e38f, 0}});
  ProximityMatrix matrix = start;
  const MergeRun reference = literal::run_merge_loop(start, DataKind::similarity, Limits::legacy);
  ASSERT_TRUE(same_bits(reference.steps.at(1).merge_value, -0.0f));
  expect_steps(run_merge_loop(matrix, DataKind::similarity, Limits::legacy), reference.steps);
}

// 2^32 things would wrap to no cells at all, and a matrix "of 2^32
// things" would then be written far beyond its memory.
TEST(CoreMatrix, ACountWhoseCellsCannotBeAddressedIsRefusedBeforeAllocating) {
  for (const std::size_t count : {std::size_t{1} << 32, std::size_t{1} << 33, (std::size_t{1} << 32) + 1,
                                  std::numeric_limits<std::size_t>::max()}) {
    SCOPED_TRACE(count);
    EXPECT_THROW(ProximityMatrix{count}, std::bad_array_new_length);
    EXPECT_THROW(ProximityMatrix::for_overwrite(count), std::bad_array_new_length);
  }
  EXPECT_EQ(ProximityMatrix(3).row(3).size(), 3u);
}

// The inspection reads the matrix in tiles, turned over a square of
// vector lanes at a time where a tile is full: one cell whose mirror holds
// other bits (a sign, a last bit), or one NaN or infinity, is found
// wherever it lies, in full tiles, in the partial ones at the edges and on
// the diagonal, in either precision.
template <class Value>
void expect_the_inspection_finds_every_cell() {
  const Value nan_cell = std::numeric_limits<Value>::quiet_NaN();
  const Value infinite_cell = std::numeric_limits<Value>::infinity();
  for (const std::size_t n : {std::size_t{5}, std::size_t{32}, std::size_t{33}, std::size_t{70}, std::size_t{97}}) {
    BasicProximityMatrix<Value> symmetric(n);
    for (std::size_t r = 1; r <= n; ++r) {
      for (std::size_t c = r + 1; c <= n; ++c) symmetric.at(r, c) = symmetric.at(c, r) = static_cast<Value>(r * 131 + c);
    }
    ASSERT_EQ(inspect_off_diagonal(symmetric).symmetric_bit_for_bit, true);
    ASSERT_EQ(inspect_off_diagonal(symmetric).finite, true);
    for (std::size_t r = 1; r <= n; r += 3) {
      for (std::size_t c = 1; c <= n; c += 2) {
        if (r == c) continue;
        SCOPED_TRACE(testing::Message() << "n " << n << ", cell (" << r << ", " << c << ")");
        BasicProximityMatrix<Value> changed = symmetric;
        changed.at(r, c) = std::nextafter(changed.at(r, c), Value{0});
        EXPECT_EQ(inspect_off_diagonal(changed).symmetric_bit_for_bit, false);
        EXPECT_EQ(inspect_off_diagonal(changed).finite, true);
        for (const Value odd : {nan_cell, infinite_cell, -infinite_cell}) {
          BasicProximityMatrix<Value> mirrored = symmetric;
          mirrored.at(r, c) = mirrored.at(c, r) = odd;
          const OffDiagonal found = inspect_off_diagonal(mirrored);
          EXPECT_EQ(found.symmetric_bit_for_bit, true);  // the same bits on both sides
          EXPECT_EQ(found.finite, false);
        }
      }
    }
    BasicProximityMatrix<Value> signed_zero = symmetric;
    signed_zero.at(n, 1) = signed_zero.at(1, n) = 0;
    signed_zero.at(n, 1) = -signed_zero.at(n, 1);
    EXPECT_EQ(inspect_off_diagonal(signed_zero).symmetric_bit_for_bit, false) << n;
  }
}

TEST(CoreMatrix, TheInspectionFindsEveryAsymmetricOrNonFiniteCell) {
  expect_the_inspection_finds_every_cell<float>();
  expect_the_inspection_finds_every_cell<double>();
}

// Above the size where the core starts threads by itself: the steps of one
// thread for every count, and as many threads as asked for.
TEST(CoreLoop, ThreadsStartAboveTheirThresholdAndChangeNoStep) {
  const MatrixFamily ties{"small integers", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
  const MatrixFamily distinct{"distinct", {}};
  std::mt19937 random(20261220);
  const std::size_t n = default_fewest_shared_rows + 100 + random() % 800;
  const struct {
    const MatrixFamily& family;
    Shape shape;
    DataKind kind;
  } cases[] = {{ties, Shape::symmetric, DataKind::dissimilarity}, {distinct, Shape::asymmetric, DataKind::similarity}};
  for (const auto& c : cases) {
    const ProximityMatrix start = random_matrix(random, n, c.family, c.shape);
    ProximityMatrix alone = start;
    const MergeRun one = run_merge_loop(alone, c.kind, Limits::none, 1);
    EXPECT_EQ(one.threads, 1u);
    for (unsigned count : {2u, 3u, 8u}) {
      SCOPED_TRACE(testing::Message() << c.family.name << ", " << count << " threads");
      ProximityMatrix shared = start;
      const MergeRun run = run_merge_loop(shared, c.kind, Limits::none, count);
      EXPECT_EQ(run.threads, count);
      expect_steps(run, one.steps);
    }
  }
  ProximityMatrix small = random_matrix(random, default_fewest_shared_rows - 1, distinct, Shape::symmetric);
  EXPECT_EQ(run_merge_loop(small, DataKind::dissimilarity, Limits::none, 8).threads, 1u);
}

TEST(CoreDataKind, OnlyDisOrDisInLowerCaseMeanDissimilarities) {
  struct Case {
    const char* answer;  // three characters and a blank, as the run holds it
    DataKind kind;
  };
  const Case cases[] = {
      {"DIS ", DataKind::dissimilarity}, {"dis ", DataKind::dissimilarity}, {"DISSIMILAR", DataKind::dissimilarity},
      {"SIM ", DataKind::similarity},    {"sim ", DataKind::similarity},    {"Dis ", DataKind::similarity},
      {"DiS ", DataKind::similarity},    {" DI ", DataKind::similarity},    {"DI  ", DataKind::similarity},
      {"    ", DataKind::similarity},    {"", DataKind::similarity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(data_kind_of(c.answer), c.kind);
  }
}

}  // namespace
}  // namespace core
