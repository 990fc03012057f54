// The leaf order of the clustering core, from the merge pairs alone.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/leaf_order.h"

namespace core {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

std::optional<std::vector<std::int32_t>> leaf_order(int count, const Pairs& pairs) {
  std::vector<MergePair> merges;
  for (const auto& [first, second] : pairs) merges.push_back({first, second});
  return compute_leaf_order(merges, count);
}

struct LeafCase {
  const char* name;
  int n;
  Pairs pairs;
  std::vector<std::int32_t> order;
};

const LeafCase leaf_cases[] = {
    {"two things", 2, {{1, 2}}, {1, 2}},
    // Only the third merge moves anything: things 3 4 go right by one.
    {"six things", 6, {{1, 2}, {3, 4}, {1, 5}, {1, 3}, {1, 6}}, {1, 2, 5, 3, 4, 6}},
    {"five things of the chart", 5, {{2, 4}, {2, 5}, {1, 2}, {1, 3}}, {1, 2, 4, 5, 3}},
    // A block of two moves over two single things, which keep their order.
    {"block of two moved", 5, {{4, 5}, {1, 4}, {1, 2}, {1, 3}}, {1, 4, 5, 2, 3}},
    // The moved group lies between, and is itself a block of two.
    {"group between moved whole", 5, {{2, 3}, {1, 4}, {1, 2}, {1, 5}}, {1, 4, 2, 3, 5}},
};

TEST(CoreLeafOrder, BlockMovesOfTheMergeHistory) {
  for (const LeafCase& c : leaf_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(leaf_order(c.n, c.pairs), c.order);
  }
}

// On any history the clustering run can write, every group formed stands
// in consecutive positions of the leaf order.
TEST(CoreLeafOrder, EveryGroupStandsTogether) {
  std::mt19937 random(7);
  for (int n : {3, 10, 37, 100, 1000}) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", trial " + std::to_string(trial));
      // Random joins of live groups, smaller label first.
      std::vector<std::vector<int>> live;
      for (int t = 1; t <= n; ++t) live.push_back({t});
      Pairs pairs;
      std::vector<std::vector<int>> formed;
      while (live.size() > 1) {
        std::size_t a = random() % live.size();
        std::size_t b = random() % (live.size() - 1);
        if (b >= a) ++b;
        if (live[a].front() > live[b].front()) std::swap(a, b);
        pairs.push_back({live[a].front(), live[b].front()});
        live[a].insert(live[a].end(), live[b].begin(), live[b].end());
        formed.push_back(live[a]);
        live.erase(live.begin() + static_cast<long>(b));
      }
      const std::optional<std::vector<std::int32_t>> computed = leaf_order(n, pairs);
      ASSERT_TRUE(computed);
      std::vector<int> order{0};  // from position 1
      order.insert(order.end(), computed->begin(), computed->end());
      std::vector<int> position(n + 1, 0);
      for (int p = 1; p <= n; ++p) {
        ASSERT_GE(order[p], 1);
        ASSERT_LE(order[p], n);
        ASSERT_EQ(position[order[p]], 0) << "thing " << order[p] << " twice";
        position[order[p]] = p;
      }
      for (const std::vector<int>& group : formed) {
        int first = n + 1, last = 0;
        for (int thing : group) {
          first = std::min(first, position[thing]);
          last = std::max(last, position[thing]);
        }
        EXPECT_EQ(last - first + 1, static_cast<int>(group.size()));
        EXPECT_EQ(order[first], group.front()) << "a block begins with its label";
      }
    }
  }
}

// Histories no clustering run writes: the moves would leave the tables or
// split a block, so they are refused.
TEST(CoreLeafOrder, RefusesInconsistentHistories) {
  struct Case {
    const char* name;
    int n;
    Pairs pairs;
  };
  const Case cases[] = {
      {"count below 2", 1, {}},
      {"first label 0", 3, {{0, 2}, {1, 3}}},
      {"first label beyond N", 3, {{4, 2}, {1, 3}}},
      {"first label beyond the tables", 3, {{1000, 2}, {1, 3}}},
      {"second label beyond the tables", 3, {{1, -7}, {1, 3}}},
      {"second label before the first", 4, {{3, 4}, {3, 1}, {1, 2}}},
      {"second label inside the first's block", 3, {{1, 2}, {1, 2}}},
      {"same label twice", 3, {{2, 2}, {1, 2}}},
      // (3, 4), then (2, 4) puts thing 3 last with its old size of two.
      {"block running past position N", 4, {{3, 4}, {2, 4}, {1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(leaf_order(c.n, c.pairs));
  }
}

}  // namespace
}  // namespace core
