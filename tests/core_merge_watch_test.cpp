// The merge loop's watch: told the steps made at every hundredth part of
// the run and at its end, never more than about 100 times, and able to stop
// the loop where it was told.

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

struct WatchCase {
  std::size_t n;
  bool with_infinity;
  std::size_t calls;  // every ceil((n - 1) / 100) steps, and the last step
};

TEST(CoreMergeWatch, IsToldEveryHundredthPartAndTheEnd) {
  const WatchCase cases[] = {{3, false, 2}, {101, false, 100}, {252, false, 84}, {252, true, 84}, {1000, false, 100}};
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << (c.with_infinity ? " with an infinity" : ""));
    core::ProximityMatrix matrix = matrix_of(c.n, c.with_infinity);
    std::vector<std::pair<std::int32_t, std::int32_t>> told;
    const core::MergeRun run = core::run_merge_loop(matrix, core::DataKind::dissimilarity, core::Limits::legacy, 0,
                                                    [&told](std::int32_t done, std::int32_t total) {
                                                      told.emplace_back(done, total);
                                                      return true;
                                                    });
    EXPECT_FALSE(run.stopped);
    ASSERT_EQ(run.steps.size(), c.n - 1);
    EXPECT_EQ(told.size(), c.calls);
    const auto total = static_cast<std::int32_t>(c.n - 1);
    EXPECT_EQ(told.back(), std::make_pair(total, total));
    for (std::size_t k = 1; k < told.size(); ++k) EXPECT_LT(told[k - 1].first, told[k].first);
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
