// The group rule: every pair tied at the closest proximity joins at once,
// so that the tree is the same in every order of the things.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/group_average.h"
#include "core/merge_loop.h"
#include "support/tree_groups.h"

namespace core {
namespace {

using Rows = std::vector<std::vector<float>>;

template <class Value>
BasicProximityMatrix<Value> matrix_of(const Rows& rows) {
  BasicProximityMatrix<Value> matrix(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The matrix counts its things from 1 and the rows from 0, hence the + 1 on both sides. Every
    // row must hold as many cells as there are rows, or rows[r][c] reads past its end.
    for (std::size_t c = 0; c < rows.size(); ++c) matrix.at(r + 1, c + 1) = static_cast<Value>(rows[r][c]);
  }
  return matrix;
}

// Takes the matrix by value, so the loop works on a copy and the caller can run the same matrix
// again, on another number of threads or under another tie rule.
template <class Value>
MergeRun group_run(BasicProximityMatrix<Value> matrix, DataKind kind, LoopThreads threads = {}) {
  return run_merge_loop(matrix, kind, Limits::none, threads, {}, TieRule::group);
}

// Stricter than ==, which takes 0.0 and -0.0 for equal; here a difference in one bit counts.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct HandCase {
  const char* what;
  Rows rows;
  DataKind kind;
  // Each step is the label kept, the label dropped, the size of the new group, the merge number
  // and the value. {1, 4, 5, 4, 6.5} is merge 4: the group of 4 goes into that of 1, making five
  // things at 6.5.
  std::vector<MergeStep> steps;
  // First and last merge number of a group of three or more joined at once, then the value it
  // joined at and the farthest value between its parts. {2, 3, 3, 6} covers merges 2 and 3, joined
  // at 3 with 6 as the far end. A joined pair has no entry.
  std::vector<JoinedGroup> joined;
};

// The expected values are exact in binary (4.5, 6.5, 0.75), so one table serves float and double
// and can be compared with ==.
const HandCase hand_cases[] = {
    {"no tie", {{0, 1, 5}, {1, 0, 4}, {5, 4, 0}}, DataKind::dissimilarity, {{1, 2, 2, 1, 1}, {1, 3, 3, 2, 4.5}}, {}},
    // Both pairs join at 1, each a group of two; then the two at 5.
    {"two pairs apart",
     {{0, 1, 5, 5}, {1, 0, 5, 5}, {5, 5, 0, 1}, {5, 5, 1, 0}},
     DataKind::dissimilarity,
     {{1, 2, 2, 1, 1}, {3, 4, 2, 2, 1}, {1, 3, 4, 3, 5}},
     {}},
    // 2 is as close to 1 as to 3: the three join at once, their band
    // reaching the 3 between 1 and 3.
    {"a chain a-b-c", {{0, 1, 3}, {1, 0, 1}, {3, 1, 0}}, DataKind::dissimilarity,
     {{1, 2, 2, 1, 1}, {1, 3, 3, 2, 1}}, {{1, 2, 1, 3}}},
    {"a star with a far thing",
     {{0, 1, 1, 1, 10}, {1, 0, 4, 6, 10}, {1, 4, 0, 5, 10}, {1, 6, 5, 0, 10}, {10, 10, 10, 10, 0}},
     DataKind::dissimilarity,
     {{1, 2, 2, 1, 1}, {1, 3, 3, 2, 1}, {1, 4, 4, 3, 1}, {1, 5, 5, 4, 10}},
     {{1, 3, 1, 6}}},
    {"all things equal", {{0, 2, 2, 2}, {2, 0, 2, 2}, {2, 2, 0, 2}, {2, 2, 2, 0}}, DataKind::dissimilarity,
     {{1, 2, 2, 1, 2}, {1, 3, 3, 2, 2}, {1, 4, 4, 3, 2}}, {{1, 3, 2, 2}}},
    // {1, 2} stands at (2 + 4) / 2 = 3 from 3, as 3 does from 4: a tie
    // only the average makes. {1, 2} to 4 is (5 + 7) / 2 = 6.
    {"a tie at a later height",
     {{0, 1, 2, 5}, {1, 0, 4, 7}, {2, 4, 0, 3}, {5, 7, 3, 0}},
     DataKind::dissimilarity,
     {{1, 2, 2, 1, 1}, {1, 3, 3, 2, 3}, {1, 4, 4, 3, 3}},
     {{2, 3, 3, 6}}},
    // {1, 2, 3} and {4, 5} join at the same step: between them the mean of
    // all six pairs, (4 + 5 + 6 + 7 + 8 + 9) / 6 = 6.5, taken at once.
    {"two joined groups at one step",
     {{0, 1, 2, 4, 5}, {1, 0, 1, 6, 7}, {2, 1, 0, 8, 9}, {4, 6, 8, 0, 1}, {5, 7, 9, 1, 0}},
     DataKind::dissimilarity,
     {{1, 2, 2, 1, 1}, {1, 3, 3, 2, 1}, {4, 5, 2, 3, 1}, {1, 4, 5, 4, 6.5}},
     {{1, 2, 1, 2}}},
    {"a chain of similarities", {{1, 0.75f, 0.5f}, {0.75f, 1, 0.75f}, {0.5f, 0.75f, 1}}, DataKind::similarity,
     {{1, 2, 2, 1, 0.75}, {1, 3, 3, 2, 0.75}}, {{1, 2, 0.75, 0.5}}},
};

template <class Value>
void expect_hand_case(const HandCase& c) {
  const MergeRun run = group_run(matrix_of<Value>(c.rows), c.kind);
  // 0 says that no merge was stuck; a run that finds no pair to join gives the number of that
  // merge instead.
  EXPECT_EQ(run.stuck_merge, 0);
  EXPECT_EQ(run.steps, c.steps);
  EXPECT_EQ(run.joined, c.joined);
}

TEST(CoreTieGroups, JoinsEveryTiedGroupAtOnce) {
  for (const HandCase& c : hand_cases) {
    SCOPED_TRACE(c.what);
    expect_hand_case<float>(c);
    expect_hand_case<double>(c);
  }
}

TEST(CoreTieGroups, AveragesDependOnTheValuesAloneAndKeepEqualCellsEqual) {
  // Summed as given, 1e16 + 1 - 1e16 loses the 1 or keeps it by the order.
  std::vector<WeightedTerm> a = {{1, 1e16}, {1, 1}, {1, -1e16}};
  // The same terms as in a. From left to right a would sum to 0, since 1e16 + 1 rounds back to
  // 1e16, but b to 1.
  std::vector<WeightedTerm> b = {{1, -1e16}, {1, 1e16}, {1, 1}};
  EXPECT_TRUE(same_bits(group_average<double>(a), group_average<double>(b)));
  // 0.1 has no exact binary form, so weighting it, summing and dividing by 15 could miss it by a
  // bit. Cells that were equal would then no longer tie.
  std::vector<WeightedTerm> equal = {{3, 0.1}, {5, 0.1}, {7, 0.1}};
  EXPECT_TRUE(same_bits(group_average<double>(equal), 0.1));
  // Only the sign of zero can differ here, and == would not see it. The test asks that both orders
  // agree, not which sign comes out.
  std::vector<WeightedTerm> zeros = {{1, -0.0}, {1, 0.0}, {1, -0.0}};
  std::vector<WeightedTerm> zeros_again = {{1, 0.0}, {1, -0.0}, {1, -0.0}};
  EXPECT_TRUE(same_bits(group_average<double>(zeros), group_average<double>(zeros_again)));
  // (1 * 1 + 3 * 5) / (1 + 3) = 4: the weights count, where a plain mean would give 3.
  std::vector<WeightedTerm> weighted = {{1, 1}, {3, 5}};
  EXPECT_EQ(group_average<float>(weighted), 4.0f);
}

// Cells drawn from few values, so that ties stand everywhere and averages
// make more; thing t of the permuted matrix is thing order[t - 1].
template <class Value>
BasicProximityMatrix<Value> tied_matrix(std::size_t n, std::mt19937& random, DataKind kind) {
  std::uniform_int_distribution<int> level(1, 4);
  BasicProximityMatrix<Value> matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    // The diagonal lies beyond the drawn cells, which run from 1/3 to 4/3: 0 is nearer than those
    // as a dissimilarity, 5 nearer as a similarity.
    matrix.at(r, r) = kind == DataKind::dissimilarity ? Value{0} : Value{5};
    // One draw fills both halves, which keeps the matrix symmetric. Most thirds are inexact in
    // binary, so averages of them round, and a sum that depended on the order would break ties.
    for (std::size_t c = r + 1; c <= n; ++c) matrix.at(r, c) = matrix.at(c, r) = static_cast<Value>(level(random) / Value{3});
  }
  return matrix;
}

template <class Value>
BasicProximityMatrix<Value> permuted(const BasicProximityMatrix<Value>& matrix, const std::vector<int>& order) {
  BasicProximityMatrix<Value> result(matrix.count());
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = 1; c <= matrix.count(); ++c) {
      // Rows and columns go through the same order, so the result stays symmetric and keeps its
      // diagonal. With order {3, 1, 2}, cell (1, 2) is cell (3, 1) of the original.
      result.at(r, c) = matrix.at(static_cast<std::size_t>(order[r - 1]), static_cast<std::size_t>(order[c - 1]));
    }
  }
  return result;
}

// The cells above the diagonal, row by row: for four things 1-2, 1-3, 1-4, 2-3, 2-4, 3-4. The
// lower half is dropped, which loses nothing only because the matrices here are symmetric.
template <class Value>
std::vector<Value> condensed_of(const BasicProximityMatrix<Value>& matrix) {
  std::vector<Value> cells;
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = r + 1; c <= matrix.count(); ++c) cells.push_back(matrix.at(r, c));
  }
  return cells;
}

template <class Value>
void expect_same_tree_in_every_order(DataKind kind, std::uint32_t seed) {
  // One generator gives the sizes, the cells and the shuffles, so one more draw anywhere changes
  // every trial after it.
  std::mt19937 random(seed);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 24)(random);
    const BasicProximityMatrix<Value> matrix = tied_matrix<Value>(n, random, kind);
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 1);
    // Labels differ between the orders, so trees are compared as sets of groups, with the list
    // naming the original thing behind each label. Here each thing stands for itself.
    const std::set<TreeGroup> tree = tree_groups(group_run(matrix, kind), n, identity);
    std::vector<int> order = identity;
    std::shuffle(order.begin(), order.end(), random);
    const BasicProximityMatrix<Value> other = permuted(matrix, order);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(n) + " things");
    EXPECT_EQ(tree_groups(group_run(other, kind), n, order), tree);
    // The condensed run gets the permuted cells too, so it is checked against a tree from another
    // order as well as from the square store.
    std::vector<Value> cells = condensed_of(other);
    const MergeRun condensed =
        run_merge_loop_on_condensed(std::span<Value>(cells), n, kind, Limits::none, {}, {}, TieRule::group);
    EXPECT_EQ(tree_groups(condensed, n, order), tree);
  }
}

TEST(CoreTieGroups, GivesTheSameTreeInEveryOrderOfTheThings) {
  for (const DataKind kind : {DataKind::dissimilarity, DataKind::similarity}) {
    SCOPED_TRACE(kind == DataKind::dissimilarity ? "dissimilarities" : "similarities");
    expect_same_tree_in_every_order<float>(kind, 11);
    expect_same_tree_in_every_order<double>(kind, 12);
  }
}

TEST(CoreTieGroups, MakesTheStepsOfTheLastPairWhereNothingTies) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (int trial = 0; trial < 50; ++trial) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(2, 120)(random);
    ProximityMatrix matrix(n);
    for (std::size_t r = 1; r <= n; ++r) {
      for (std::size_t c = r + 1; c <= n; ++c) matrix.at(r, c) = matrix.at(c, r) = value(random);
    }
    for (const DataKind kind : {DataKind::dissimilarity, DataKind::similarity}) {
      // The last-pair run works on a copy, so that the group run and the second kind start from
      // the cells as drawn.
      ProximityMatrix for_last = matrix;
      const MergeRun last = run_merge_loop(for_last, kind, Limits::none);
      const MergeRun group = group_run(matrix, kind);
      // Must stop the test on a mismatch, since the loop below indexes both lists by the same s.
      ASSERT_EQ(group.steps.size(), last.steps.size());
      for (std::size_t s = 0; s < last.steps.size(); ++s) {
        EXPECT_EQ(group.steps[s], last.steps[s]);
        EXPECT_TRUE(same_bits(group.steps[s].merge_value, last.steps[s].merge_value));
      }
      // Without ties each step joins just two groups, and a pair leaves no entry.
      EXPECT_TRUE(group.joined.empty());
    }
  }
}

TEST(CoreTieGroups, GivesTheSameStepsOnEveryNumberOfThreads) {
  std::mt19937 random(8);
  const DoubleProximityMatrix matrix = tied_matrix<double>(300, random, DataKind::dissimilarity);
  LoopThreads shared(4);
  // Set far below the 300 rows, so that the four threads do get rows to share.
  shared.fewest_shared_rows = 16;
  const MergeRun alone = group_run(matrix, DataKind::dissimilarity, LoopThreads(1));
  const MergeRun team = group_run(matrix, DataKind::dissimilarity, shared);
  // Without this check a run that fell back to one thread would match the other and prove nothing.
  EXPECT_EQ(team.threads, 4u);
  EXPECT_EQ(team.steps, alone.steps);
  EXPECT_EQ(team.joined, alone.joined);
}

TEST(CoreTieGroups, RefusesValuesThatAreNotNumbers) {
  // The NaN stands only at (2, 3); its mirror cell (3, 2) holds 1. One bad cell above the diagonal
  // must be enough for the refusal.
  ProximityMatrix matrix = matrix_of<float>({{0, 1, 2}, {1, 0, std::numeric_limits<float>::quiet_NaN()}, {2, 1, 0}});
  EXPECT_THROW(group_run(matrix, DataKind::dissimilarity), std::invalid_argument);
}

TEST(CoreTieGroups, StopsWhereNoValueLiesWithinTheLimits) {
  ProximityMatrix matrix = matrix_of<float>({{0, 2e6f, 2e6f}, {2e6f, 0, 2e6f}, {2e6f, 2e6f, 0}});
  // Called directly because group_run fixes Limits::none, under which these equal cells would
  // simply join. With the legacy limits no cell qualifies, so the run is stuck at merge 1 with no
  // steps.
  const MergeRun run = run_merge_loop(matrix, DataKind::dissimilarity, Limits::legacy, {}, {}, TieRule::group);
  EXPECT_EQ(run.stuck_merge, 1);
  EXPECT_TRUE(run.steps.empty());
}

}  // namespace
}  // namespace core
