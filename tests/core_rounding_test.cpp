// The merges set the rounding they need: a host that rounds upwards (or
// any other way) gets upgma's merges to the bit, and its own rounding back.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#include "core/merge_loop.h"
#include "core/ties.h"
#include "tree_support.h"

namespace {

std::vector<float> merge_values(const core::ProximityMatrix& matrix, unsigned threads) {
  core::ProximityMatrix cells = matrix;
  const core::MergeRun run =
      core::run_merge_loop(cells, core::DataKind::dissimilarity, core::Limits::none, threads);
  std::vector<float> values;
  for (const core::MergeStep& step : run.steps) values.push_back(step.merge_value);
  return values;
}

TEST(CoreRounding, TheMergesRoundToNearestWhateverTheHostSet) {
  const core::ProximityMatrix matrix = tree_test::random_matrix(120, 11);
  const std::vector<float> nearest = merge_values(matrix, 1);
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const unsigned threads : {1u, 3u}) {
      const std::vector<float> got = merge_values(matrix, threads);
      ASSERT_EQ(got.size(), nearest.size());
      EXPECT_EQ(std::memcmp(got.data(), nearest.data(), got.size() * sizeof(float)), 0) << threads << " threads";
    }
    EXPECT_EQ(std::fegetround(), mode) << "the host's rounding is given back";
    std::fesetround(FE_TONEAREST);
  }
}

}  // namespace
