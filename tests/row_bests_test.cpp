// The merge loop searches finite matrices through row bests; it must choose
// exactly the pairs the full scans choose, ties and start values included.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/row_bests.h"

namespace cluster {
namespace {

struct Recorder final : MergeSink {
  std::vector<MergeStep> steps;
  void merged(const MergeStep& step) override { steps.push_back(step); }
};

// The merge loop with the full scans, step by step as the scans define it.
std::int32_t reference_loop(WorkingStorage& s, DataKind kind, Recorder& sink) {
  const std::int32_t total = s.group_count - 1;
  for (std::int32_t number = 1; number <= total; ++number) {
    bool taken = kind == DataKind::dissimilarity ? find_smallest_dissimilarity(s) : find_largest_similarity(s);
    if (!taken) return number;
    merge_groups(s);
    sink.merged({s.group_label[s.keep_row], s.group_label[s.drop_row], s.group_size[s.keep_row], number,
                 s.merge_value});
    for (int r = s.drop_row; r <= s.group_count - 1; ++r) s.group_label[r] = s.group_label[r + 1];
    --s.group_count;
  }
  return 0;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A matrix of few distinct values, so that ties are common at every step.
WorkingStorage random_matrix(std::mt19937& random, int n, bool symmetric, std::vector<float> values) {
  static WorkingStorage s;
  s = WorkingStorage{};
  s.group_count = n;
  std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
  for (int r = 1; r <= n; ++r) {
    for (int c = symmetric ? r : 1; c <= n; ++c) {
      s.proximity[r][c] = values[pick(random)];
      if (symmetric) s.proximity[c][r] = s.proximity[r][c];
    }
  }
  set_up_groups(s);
  return s;
}

TEST(RowBests, ChooseTheSamePairsAsTheFullScans) {
  std::mt19937 random(20261218);
  const std::vector<std::vector<float>> value_sets = {
      {1, 2, 3},
      {0.5f, 0.25f, -0.0f, 0.0f, 7},
      {-10000, -10000.5f, 5, 9},        // at and beyond the similarity start value
      {1000000, 1000000.5f, 3, 2e6f},   // at and beyond the dissimilarity start value
      {1e30f, -1e30f, 3.4e38f, -3.4e38f, 1e-40f},
  };
  int runs = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int n = 2 + static_cast<int>(random() % 99);
    const bool symmetric = trial % 3 != 0;
    const auto& values = value_sets[static_cast<std::size_t>(trial) % value_sets.size()];
    for (DataKind kind : {DataKind::similarity, DataKind::dissimilarity}) {
      WorkingStorage start = random_matrix(random, n, symmetric, values);
      static WorkingStorage fast, slow;
      fast = start;
      slow = start;
      Recorder fast_steps, slow_steps;
      const std::int32_t fast_end = run_merge_loop(fast, kind, fast_steps);
      const std::int32_t slow_end = reference_loop(slow, kind, slow_steps);
      SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
      ASSERT_EQ(fast_end, slow_end);
      ASSERT_EQ(fast_steps.steps.size(), slow_steps.steps.size());
      for (std::size_t i = 0; i < fast_steps.steps.size(); ++i) {
        const MergeStep& a = fast_steps.steps[i];
        const MergeStep& b = slow_steps.steps[i];
        ASSERT_EQ(a.keep_label, b.keep_label) << "step " << i + 1;
        ASSERT_EQ(a.drop_label, b.drop_label) << "step " << i + 1;
        ASSERT_EQ(a.new_size, b.new_size);
        ASSERT_TRUE(same_bits(a.merge_value, b.merge_value)) << a.merge_value << " vs " << b.merge_value;
      }
      ++runs;
    }
  }
  EXPECT_EQ(runs, 1200);
}

TEST(RowBests, ApplyOnlyToMatricesFiniteOffTheDiagonal) {
  static WorkingStorage s;
  s = WorkingStorage{};
  s.group_count = 3;
  s.proximity[2][2] = NAN;  // the diagonal never counts
  EXPECT_TRUE(RowBests::applies(s));
  s.proximity[3][1] = INFINITY;
  EXPECT_FALSE(RowBests::applies(s));
  s.proximity[3][1] = 0;
  s.proximity[1][2] = NAN;
  EXPECT_FALSE(RowBests::applies(s));
}

}  // namespace
}  // namespace cluster
