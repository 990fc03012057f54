// The merge loop's watch: told the steps made after every step, in turn,
// on the row bests and on the full scans alike, and able to stop the loop
// where it was told.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/merge_loop.h"

namespace {

// Distances that make a run of n - 1 steps without ties; with minus
// infinity off the diagonal, which the legacy rules join first, the loop
// takes its full scans.
core::ProximityMatrix matrix_of(std::size_t n, bool with_infinity) {
  core::ProximityMatrix matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = r + 1; c <= n; ++c) {
      matrix.at(r, c) = matrix.at(c, r) = static_cast<float>(r * 7919 % 1009 + c * 104729 % 997) + 0.001f * c;
    }
  }
  if (with_infinity) matrix.at(1, n) = matrix.at(n, 1) = -std::numeric_limits<float>::infinity();
  return matrix;
}

TEST(CoreMergeWatch, IsToldAfterEveryStep) {
  const std::pair<std::size_t, bool> cases[] = {{3, false}, {101, false}, {252, false}, {252, true}};
  for (const auto& [n, with_infinity] : cases) {
    SCOPED_TRACE(testing::Message() << n << (with_infinity ? " with an infinity" : ""));
    core::ProximityMatrix matrix = matrix_of(n, with_infinity);
    std::vector<std::pair<std::int32_t, std::int32_t>> told;
    const core::MergeRun run = core::run_merge_loop(matrix, core::DataKind::dissimilarity, core::Limits::legacy, 0,
                                                    [&told](std::int32_t done, std::int32_t total) {
                                                      told.emplace_back(done, total);
                                                      return true;
                                                    });
    EXPECT_FALSE(run.stopped);
    ASSERT_EQ(run.steps.size(), n - 1);
    ASSERT_EQ(told.size(), n - 1);
    const auto total = static_cast<std::int32_t>(n - 1);
    for (std::size_t k = 0; k < told.size(); ++k) {
      EXPECT_EQ(told[k], std::make_pair(static_cast<std::int32_t>(k + 1), total));
    }
  }
}

TEST(CoreMergeWatch, StopsTheLoopWhereItSaysSo) {
  for (const bool with_infinity : {false, true}) {
    SCOPED_TRACE(with_infinity ? "full scans" : "row bests");
    core::ProximityMatrix matrix = matrix_of(300, with_infinity);
    core::ProximityMatrix whole = matrix;
    const core::MergeRun all = core::run_merge_loop(whole, core::DataKind::dissimilarity, core::Limits::legacy);
    const core::MergeRun run = core::run_merge_loop(matrix, core::DataKind::dissimilarity, core::Limits::legacy, 0,
                                                    [](std::int32_t done, std::int32_t) { return done < 150; });
    EXPECT_TRUE(run.stopped);
    ASSERT_EQ(run.steps.size(), 150u);
    EXPECT_EQ(run.steps, std::vector<core::MergeStep>(all.steps.begin(), all.steps.begin() + 150));
  }
}

}  // namespace
