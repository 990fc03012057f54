// The group rule on pairs below a cutoff: the run of the dense group rule
// on the matrix the pairs fill, bit for bit, and the same tree for every
// order of the things and of the pairs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/merge_loop.h"
#include "core/sparse_merge_loop.h"
#include "support/tree_groups.h"

namespace core {
namespace {

// Every pair of things (first < second) from few values, so that ties
// stand everywhere; thing t of the run is order[t - 1] of the values.
template <class Value>
std::vector<ThingPair<Value>> tied_pairs(std::size_t count, int levels, std::mt19937& random) {
  std::uniform_int_distribution<int> level(1, levels);
  std::vector<ThingPair<Value>> pairs;
  for (std::size_t a = 1; a <= count; ++a) {
    for (std::size_t b = a + 1; b <= count; ++b) {
      pairs.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                       static_cast<Value>(level(random) / Value{6})});
    }
  }
  return pairs;
}

template <class Value>
BasicProximityMatrix<Value> filled(std::size_t count, const std::vector<ThingPair<Value>>& pairs, Value cutoff,
                                   DataKind kind) {
  BasicProximityMatrix<Value> matrix(count);
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = 1; c <= count; ++c) matrix.at(r, c) = r == c ? Value{0} : cutoff;
  }
  for (const ThingPair<Value>& pair : pairs) {
    if (beyond_cutoff(pair.value, cutoff, kind)) continue;
    matrix.at(pair.first, pair.second) = matrix.at(pair.second, pair.first) = pair.value;
  }
  return matrix;
}

// The pairs as a file may give them: in a shuffled order, some with their
// two things the other way round, the things renamed through `order`.
template <class Value>
ThingPairs<Value> as_given(std::vector<ThingPair<Value>> pairs, const std::vector<int>& rename, std::mt19937& random) {
  std::bernoulli_distribution swapped(0.3);
  for (ThingPair<Value>& pair : pairs) {
    pair.first = rename[static_cast<std::size_t>(pair.first - 1)];
    pair.second = rename[static_cast<std::size_t>(pair.second - 1)];
    if (swapped(random)) std::swap(pair.first, pair.second);
  }
  std::shuffle(pairs.begin(), pairs.end(), random);
  ThingPairs<Value> given;
  for (const ThingPair<Value>& pair : pairs) given.push_back(pair);
  return given;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct TiedCase {
  const char* what;
  std::size_t count;
  int levels;
  double cutoff;  // in sixths: levels above it are left out for dissimilarities
};

const TiedCase tied_cases[] = {
    {"two things", 2, 2, 1.5},
    {"all given", 30, 4, 9.5},
    {"half left out", 60, 6, 3.5},
    {"the cutoff on a value", 60, 6, 3.0},
    {"nearly all left out", 120, 40, 2.5},
};

template <class Value>
void expect_dense_group_rule(const TiedCase& c, DataKind kind, std::uint32_t seed) {
  std::mt19937 random(seed);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::vector<ThingPair<Value>> pairs = tied_pairs<Value>(c.count, c.levels, random);
    // For similarities the pairs left out are the small ones.
    const double sixths = kind == DataKind::dissimilarity ? c.cutoff : c.levels + 1 - c.cutoff;
    const auto cutoff = static_cast<Value>(sixths / 6);
    BasicProximityMatrix<Value> matrix = filled(c.count, pairs, cutoff, kind);
    const MergeRun dense = run_merge_loop(matrix, kind, Limits::none, {}, {}, TieRule::group);
    std::vector<int> identity(c.count);
    std::iota(identity.begin(), identity.end(), 1);
    const SparseRun<Value> sparse = run_sparse_merge_loop(c.count, as_given(pairs, identity, random), cutoff, kind, 2,
                                                          std::pmr::get_default_resource(), TieRule::group);
    ASSERT_EQ(sparse.steps.size(), dense.steps.size());
    for (std::size_t s = 0; s < dense.steps.size(); ++s) {
      ASSERT_EQ(sparse.steps[s], dense.steps[s]) << "step " << s + 1;
      ASSERT_TRUE(same_bits(sparse.steps[s].merge_value, dense.steps[s].merge_value)) << "step " << s + 1;
    }
    EXPECT_EQ(sparse.joined, dense.joined);
    // Another order of the things and of the lines: the same tree.
    std::vector<int> rename = identity;
    std::shuffle(rename.begin(), rename.end(), random);
    std::vector<int> name_of(c.count);  // thing t of the renamed run is thing name_of[t - 1] here
    for (std::size_t t = 0; t < c.count; ++t) name_of[static_cast<std::size_t>(rename[t] - 1)] = static_cast<int>(t + 1);
    const SparseRun<Value> other = run_sparse_merge_loop(c.count, as_given(pairs, rename, random), cutoff, kind, 3,
                                                         std::pmr::get_default_resource(), TieRule::group);
    EXPECT_EQ(tree_groups(other.steps, other.joined, c.count, name_of),
              tree_groups(sparse.steps, sparse.joined, c.count, identity));
  }
}

TEST(CoreSparseTieGroups, MakesTheDenseGroupRunAndTheSameTreeInEveryOrder) {
  for (const TiedCase& c : tied_cases) {
    SCOPED_TRACE(c.what);
    for (const DataKind kind : {DataKind::dissimilarity, DataKind::similarity}) {
      SCOPED_TRACE(kind == DataKind::dissimilarity ? "dissimilarities" : "similarities");
      expect_dense_group_rule<float>(c, kind, 21);
      expect_dense_group_rule<double>(c, kind, 22);
    }
  }
}

// 1-2-3 a chain at 0.25 with 1-3 left out, 4-5 at 0.25 too, 3-4 at 0.5:
// {1, 2, 3} and {4, 5} join at once, and the cell between them averages
// the one given pair with five at the cutoff 1.
TEST(CoreSparseTieGroups, JoinsTheTiedGroupsWithThePairsLeftOutAtTheCutoff) {
  ThingPairs<float> pairs;
  for (const ThingPair<float>& pair : std::vector<ThingPair<float>>{
           {1, 2, 0.25f}, {2, 3, 0.25f}, {4, 5, 0.25f}, {3, 4, 0.5f}, {6, 1, 2.0f}}) {
    pairs.push_back(pair);
  }
  const SparseRun<float> run = run_sparse_merge_loop(6, std::move(pairs), 1.0f, DataKind::dissimilarity, 1,
                                                     std::pmr::get_default_resource(), TieRule::group);
  const float between = static_cast<float>((0.5 + 5.0) / 6.0);
  const std::vector<MergeStep> expected = {{1, 2, 2, 1, 0.25}, {1, 3, 3, 2, 0.25}, {4, 5, 2, 3, 0.25},
                                           {1, 4, 5, 4, between}, {1, 6, 6, 5, 1.0}};
  EXPECT_EQ(run.steps, expected);
  EXPECT_EQ(run.joined, (std::vector<JoinedGroup>{{1, 2, 0.25, 1.0}}));
  EXPECT_EQ(run.certain_merge, 2);  // 1 and 3 were not given
}

TEST(CoreSparseTieGroups, MakesTheStepsOfTheLastPairWhereNothingTies) {
  std::mt19937 random(9);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (const DataKind kind : {DataKind::dissimilarity, DataKind::similarity}) {
    std::vector<ThingPair<float>> pairs;
    for (std::int32_t a = 1; a <= 200; ++a) {
      for (std::int32_t b = a + 1; b <= 200; ++b) pairs.push_back({a, b, value(random)});
    }
    std::vector<int> identity(200);
    std::iota(identity.begin(), identity.end(), 1);
    const SparseRun<float> last = run_sparse_merge_loop(200, as_given(pairs, identity, random), 0.5f, kind, 1);
    const SparseRun<float> group = run_sparse_merge_loop(200, as_given(pairs, identity, random), 0.5f, kind, 1,
                                                         std::pmr::get_default_resource(), TieRule::group);
    // Below the cutoff nothing ties; at it every group left joins at once.
    const std::size_t below = static_cast<std::size_t>(last.certain_merge - 1);
    ASSERT_GT(below, 0u);
    EXPECT_TRUE(std::equal(last.steps.begin(), last.steps.begin() + static_cast<std::ptrdiff_t>(below),
                           group.steps.begin()));
    EXPECT_EQ(group.certain_merge, last.certain_merge);
  }
}

}  // namespace
}  // namespace core
