// The sparse merge loop against the dense one on the matrix that the pairs
// describe, the certain height, and what the pairs given come to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/leaf_order.h"
#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/sparse_merge_loop.h"

namespace core {
namespace {

using Value = float;

// Every pair of things with a value (first < second), and the cutoff.
struct FullPairs {
  std::size_t count = 0;
  std::vector<ThingPair<Value>> pairs;
};

// Values from a few steps, so that ties are common; `isolated` things at
// the end stand beyond the cutoff from every other thing.
FullPairs random_pairs(std::size_t count, std::size_t isolated, int steps, std::mt19937& random, Value far) {
  FullPairs full{count, {}};
  std::uniform_int_distribution<int> step(1, steps);
  for (std::size_t a = 1; a <= count; ++a) {
    for (std::size_t b = a + 1; b <= count; ++b) {
      const bool apart = a > count - isolated || b > count - isolated;
      full.pairs.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                            apart ? far : static_cast<Value>(step(random)) / 8.0f});
    }
  }
  return full;
}

// The dense matrix the pairs describe: the pairs beyond the cutoff at
// `left_out` (the cutoff itself, for the meaning).
ProximityMatrix filled_matrix(const FullPairs& full, Value cutoff, DataKind kind, Value left_out) {
  ProximityMatrix matrix(full.count);
  for (const ThingPair<Value>& pair : full.pairs) {
    const Value value = beyond_cutoff(pair.value, cutoff, kind) ? left_out : pair.value;
    matrix.at(pair.first, pair.second) = matrix.at(pair.second, pair.first) = value;
  }
  return matrix;
}

// The pairs as an input would give them: those beyond the cutoff too, with
// `mirrored` of them given again as the other triangle, in a shuffled
// order, now and then as the other triangle only.
ThingPairs<Value> input_of(const FullPairs& full, std::mt19937& random, double share_mirrored) {
  std::vector<ThingPair<Value>> given = full.pairs;
  std::bernoulli_distribution mirrored(share_mirrored), swapped(0.3);
  for (ThingPair<Value>& pair : given) {
    if (swapped(random)) std::swap(pair.first, pair.second);
  }
  for (std::size_t i = 0; i < full.pairs.size(); ++i) {
    if (mirrored(random)) given.push_back({full.pairs[i].second, full.pairs[i].first, full.pairs[i].value});
  }
  std::shuffle(given.begin(), given.end(), random);
  ThingPairs<Value> pairs;
  for (const ThingPair<Value>& pair : given) pairs.push_back(pair);
  return pairs;
}

// The first merge of a dense run whose groups hold a pair beyond the
// cutoff, found by counting the pairs given between every two groups.
std::int32_t first_merge_with_left_out(const FullPairs& full, Value cutoff, DataKind kind,
                                       const std::vector<MergeStep>& steps) {
  const std::size_t n = full.count;
  std::vector<std::size_t> given((n + 1) * (n + 1), 0), size(n + 1, 1);
  for (const ThingPair<Value>& pair : full.pairs) {
    if (beyond_cutoff(pair.value, cutoff, kind)) continue;
    given[pair.first * (n + 1) + pair.second] = given[pair.second * (n + 1) + pair.first] = 1;
  }
  for (const MergeStep& step : steps) {
    const std::size_t keep = step.keep_label, drop = step.drop_label;
    if (given[keep * (n + 1) + drop] != size[keep] * size[drop]) return step.merge_number;
    for (std::size_t k = 1; k <= n; ++k) {
      given[k * (n + 1) + keep] = given[keep * (n + 1) + k] = given[k * (n + 1) + keep] + given[k * (n + 1) + drop];
    }
    size[keep] += size[drop];
  }
  return 0;
}

bool same_steps(const MergeStep& a, const MergeStep& b) {
  return a.keep_label == b.keep_label && a.drop_label == b.drop_label && a.new_size == b.new_size &&
         a.merge_number == b.merge_number && std::memcmp(&a.merge_value, &b.merge_value, sizeof a.merge_value) == 0;
}

void expect_same_run(const std::vector<MergeStep>& sparse, const std::vector<MergeStep>& dense) {
  ASSERT_EQ(sparse.size(), dense.size());
  for (std::size_t s = 0; s < dense.size(); ++s) {
    ASSERT_TRUE(same_steps(sparse[s], dense[s]))
        << "step " << s + 1 << ": sparse " << sparse[s].keep_label << "-" << sparse[s].drop_label << " size "
        << sparse[s].new_size << " at " << sparse[s].merge_value << ", dense " << dense[s].keep_label << "-"
        << dense[s].drop_label << " size " << dense[s].new_size << " at " << dense[s].merge_value;
  }
}

// The cutoff that leaves out about `share` of the pairs (the values run
// from 1/8 to steps/8): halfway between two values, or on a value, whose
// pairs are then left out too.
Value cutoff_leaving(double share, int steps, DataKind kind, bool on_a_value) {
  const double quantile = kind == DataKind::dissimilarity ? 1.0 - share : share;
  return static_cast<Value>((std::floor(quantile * steps) + (on_a_value ? 1.0 : 0.5)) / 8.0);
}

struct SparseCase {
  const char* name;
  std::size_t count;
  std::size_t isolated;
  int steps;           // distinct values: few of them make many ties
  double left_out;     // the share of the pairs beyond the cutoff
  bool on_a_value;
};

const SparseCase sparse_cases[] = {
    {"two things", 2, 0, 4, 0.5, false},
    {"all given", 60, 0, 5, 0.0, false},
    {"half left out, many ties", 300, 3, 6, 0.5, false},
    {"half left out, cutoff on a value", 300, 3, 6, 0.5, true},
    {"half left out, few ties", 300, 0, 4000, 0.5, false},
    {"nearly all left out", 400, 5, 200, 0.99, false},
    {"nearly all left out, cutoff on a value", 400, 0, 100, 0.99, true},
    {"nothing within the cutoff", 40, 0, 10, 1.0, false},
    {"two thousand things, nearly all left out", 2000, 20, 400, 0.99, false},
};

void PrintTo(const SparseCase& c, std::ostream* out) { *out << c.name; }

class SparseAgainstDense : public ::testing::TestWithParam<std::tuple<SparseCase, DataKind>> {};

TEST_P(SparseAgainstDense, SameStepsBitForBitAndTheCertainHeight) {
  const auto& [c, kind] = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.count * 7 + static_cast<int>(kind)));
  const Value far = kind == DataKind::dissimilarity ? 1000.0f : -1000.0f;
  const FullPairs full = random_pairs(c.count, c.isolated, c.steps, random, far);
  const Value cutoff = cutoff_leaving(c.left_out, c.steps, kind, c.on_a_value);

  ProximityMatrix dense_matrix = filled_matrix(full, cutoff, kind, cutoff);
  const MergeRun dense = run_merge_loop(dense_matrix, kind, Limits::none);
  // Each pair once, and a fifth of them given again as the other triangle.
  SparseRun<Value> sparse;
  for (const double mirrored : {0.0, 0.2}) {
    SCOPED_TRACE(mirrored);
    sparse = run_sparse_merge_loop(c.count, input_of(full, random, mirrored), cutoff, kind, 3);
    ASSERT_FALSE(sparse.conflict);
    EXPECT_EQ(sparse.note.within_cutoff + sparse.note.beyond_cutoff, full.pairs.size());
    if (mirrored == 0.0 || c.count >= 60) {
      EXPECT_EQ(sparse.note.repeated == 0, mirrored == 0.0);
    }
    expect_same_run(sparse.steps, dense.steps);
    EXPECT_EQ(sparse.certain_merge, first_merge_with_left_out(full, cutoff, kind, dense.steps));
  }
  // The tree's leaf order, read from its nodes, is the one upgma makes
  // by moving blocks.
  if (c.count >= 2) {
    std::vector<MergePair> pairs;
    for (const MergeStep& step : sparse.steps) pairs.push_back({step.keep_label, step.drop_label});
    const MergeTree tree(static_cast<int>(c.count), sparse.steps);
    const std::optional<std::vector<std::int32_t>> order = compute_leaf_order(pairs, static_cast<std::int32_t>(c.count));
    ASSERT_TRUE(order);
    for (int p = 1; p <= tree.count(); ++p) ASSERT_EQ(tree.thing_at(p), (*order)[static_cast<std::size_t>(p - 1)]);
  }

  // Below the certain height the pairs left out may hold anything beyond
  // the cutoff; far beyond it, the merge at the certain height changes.
  // (Three more dense runs: left to the cases of a few hundred things.)
  if (sparse.certain_merge == 0 || c.count > 500) return;
  std::uniform_real_distribution<float> beyond(0.0f, 3.0f);
  for (const Value shift : {beyond(random), beyond(random), 1000.0f}) {
    const Value left_out = kind == DataKind::dissimilarity ? cutoff + shift : cutoff - shift;
    ProximityMatrix changed_matrix = filled_matrix(full, cutoff, kind, left_out);
    const MergeRun changed = run_merge_loop(changed_matrix, kind, Limits::none);
    const auto certain = static_cast<std::size_t>(sparse.certain_merge);
    for (std::size_t s = 0; s + 1 < certain; ++s) {
      ASSERT_TRUE(same_steps(changed.steps[s], dense.steps[s])) << "step " << s + 1;
    }
    if (shift == 1000.0f) {
      EXPECT_FALSE(same_steps(changed.steps[certain - 1], dense.steps[certain - 1]));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SparseAgainstDense,
                         ::testing::Combine(::testing::ValuesIn(sparse_cases),
                                            ::testing::Values(DataKind::dissimilarity, DataKind::similarity)),
                         [](const auto& info) {
                           std::string name = std::string(std::get<0>(info.param).name) +
                                              (std::get<1>(info.param) == DataKind::dissimilarity ? "_dis" : "_sim");
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// In double precision the cutoff need not be a float: the dense loop's
// average of two equal cells is that cell, so psi stays psi there too.
TEST(SparseMergeLoopInDouble, SameStepsAsTheDenseLoopInDouble) {
  for (const DataKind kind : {DataKind::dissimilarity, DataKind::similarity}) {
    for (const double steps : {6.0, 1e6}) {  // many ties, and nearly none
      SCOPED_TRACE(std::to_string(steps) + (kind == DataKind::dissimilarity ? " dis" : " sim"));
      std::mt19937 random(static_cast<unsigned>(steps) + static_cast<unsigned>(kind));
      std::uniform_int_distribution<int> step(1, static_cast<int>(steps));
      constexpr std::size_t count = 250;
      const double cutoff = kind == DataKind::dissimilarity ? 0.3 : 0.7;  // no float holds either
      DoubleProximityMatrix dense(count);
      ThingPairs<double> pairs;
      for (std::size_t a = 1; a <= count; ++a) {
        for (std::size_t b = a + 1; b <= count; ++b) {
          const double value = step(random) / steps / 0.9;
          const bool left_out = beyond_cutoff(value, cutoff, kind);
          dense.at(a, b) = dense.at(b, a) = left_out ? cutoff : value;
          if (!left_out || b % 3 == 0) pairs.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), value});
        }
      }
      const SparseRun<double> sparse = run_sparse_merge_loop(count, std::move(pairs), cutoff, kind, 2);
      const MergeRun whole = run_merge_loop(dense, kind, Limits::none);
      expect_same_run(sparse.steps, whole.steps);
    }
  }
}

// Every thing is in no pair: the whole tree is the merges at the cutoff,
// the last two groups first, as the dense loop's tie rule gives them.
TEST(SparseMergeLoop, ThingsInNoPairJoinAtTheCutoffFromTheLast) {
  const SparseRun<Value> run = run_sparse_merge_loop<Value>(4, ThingPairs<Value>{}, 0.5f, DataKind::dissimilarity, 1);
  const std::vector<MergeStep> expected = {{3, 4, 2, 1, 0.5f}, {2, 3, 3, 2, 0.5f}, {1, 2, 4, 3, 0.5f}};
  expect_same_run(run.steps, expected);
  EXPECT_EQ(run.certain_merge, 1);
}

ThingPairs<Value> pairs_of(const std::vector<ThingPair<Value>>& list) {
  ThingPairs<Value> pairs;
  for (const ThingPair<Value>& pair : list) pairs.push_back(pair);
  return pairs;
}

TEST(SparseMergeLoop, APairGivenTwiceWithTwoValuesIsFoundWithBothPlaces) {
  const SparseRun<Value> run = run_sparse_merge_loop<Value>(
      4, pairs_of({{1, 2, 0.1f}, {3, 4, 0.2f}, {2, 1, 0.1f}, {4, 3, 0.3f}, {2, 1, 0.4f}}), 1.0f,
      DataKind::dissimilarity, 2);
  ASSERT_TRUE(run.conflict);
  // Both pairs are given twice with two values; the first place where the
  // input contradicts itself is the fourth pair.
  EXPECT_EQ(run.conflict->first_index, 1u);
  EXPECT_EQ(run.conflict->second_index, 3u);
  EXPECT_TRUE(run.steps.empty());
}

TEST(SparseMergeLoop, TheNoteCountsWhatThePairsCameTo) {
  // A pair at the cutoff is left out as the ones beyond it are; a pair of
  // a thing with itself is read by no merge.
  const SparseRun<Value> run = run_sparse_merge_loop<Value>(
      3, pairs_of({{1, 2, 0.1f}, {2, 1, 0.1f}, {2, 3, 0.5f}, {1, 3, 0.7f}, {3, 3, 0.0f}}), 0.5f,
      DataKind::dissimilarity, 1);
  EXPECT_EQ(run.note.within_cutoff, 1u);
  EXPECT_EQ(run.note.beyond_cutoff, 2u);
  EXPECT_EQ(run.note.repeated, 1u);
  EXPECT_EQ(run.note.with_itself, 1u);
  EXPECT_FALSE(run.conflict);
  EXPECT_EQ(run.certain_merge, 2);
}

TEST(SparseMergeLoop, RefusesThingsOutOfRangeAndACutoffThatIsNotFinite) {
  EXPECT_THROW(run_sparse_merge_loop<Value>(2, pairs_of({{1, 3, 0.1f}}), 1.0f, DataKind::dissimilarity, 1),
               std::invalid_argument);
  EXPECT_THROW(run_sparse_merge_loop<Value>(2, pairs_of({{1, 2, 0.1f}}), std::numeric_limits<Value>::infinity(),
                                            DataKind::dissimilarity, 1),
               std::invalid_argument);
}

}  // namespace
}  // namespace core
