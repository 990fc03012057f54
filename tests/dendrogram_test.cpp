#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dendrogram/chart.h"
#include "dendrogram/leaf_order.h"

namespace dendrogram {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

MergeHistory history_of(int count, const Pairs& pairs) {
  MergeHistory history;
  history.count = count;
  for (std::size_t m = 0; m < pairs.size(); ++m) {
    history.pairs[m + 1] = MergePair{pairs[m].first, pairs[m].second};
  }
  return history;
}

std::vector<int> order_as_vector(const LeafOrder& order, int n) {
  return std::vector<int>(order + 1, order + 1 + n);
}

struct LeafCase {
  const char* name;
  int n;
  Pairs pairs;
  std::vector<int> order;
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

TEST(DendrogramLeafOrder, BlockMovesOfTheMergeHistory) {
  for (const LeafCase& c : leaf_cases) {
    SCOPED_TRACE(c.name);
    LeafOrder order;
    ASSERT_TRUE(compute_leaf_order(history_of(c.n, c.pairs), order));
    EXPECT_EQ(order_as_vector(order, c.n), c.order);
  }
}

// On any history the clustering run can write, every group formed stands
// in consecutive positions of the leaf order.
TEST(DendrogramLeafOrder, EveryGroupStandsTogether) {
  std::mt19937 random(7);
  for (int n : {3, 10, 37, 100}) {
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
      LeafOrder order;
      ASSERT_TRUE(compute_leaf_order(history_of(n, pairs), order));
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
TEST(DendrogramLeafOrder, RefusesInconsistentHistories) {
  struct Case {
    const char* name;
    int n;
    Pairs pairs;
  };
  const Case cases[] = {
      {"count below 2", 1, {}},
      {"count above the capacity", 101, {}},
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
    LeafOrder order;
    EXPECT_FALSE(compute_leaf_order(history_of(c.n, c.pairs), order));
  }
}

// The largest spacing of 1 to 4 at which N things fit the 130 cell fields
// of a label row.
TEST(DendrogramChart, ColumnSpacingIsTheWidestThatFits) {
  const std::pair<int, int> band_limits[] = {{2, 4},  {32, 4}, {33, 3}, {42, 3}, {43, 3}, {44, 2},
                                             {63, 2}, {64, 2}, {65, 2}, {66, 1}, {100, 1}};
  for (auto [n, spacing] : band_limits) EXPECT_EQ(column_spacing(n), spacing) << n;
  for (int n = 2; n <= 100; ++n) {
    int widest = 1;
    for (int s = 2; s <= 4; ++s) {
      if (s * n <= 130) widest = s;
    }
    EXPECT_EQ(column_spacing(n), widest) << n;
  }
}

// The three digit places spell the number right-justified in three
// columns, blanks for leading zeros.
TEST(DendrogramChart, LabelDigitsSpellTheThingNumber) {
  for (int thing = 1; thing <= 100; ++thing) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", thing);
    for (int place = 3; place >= 1; --place) {
      const char expected[] = {text[3 - place], ' ', ' ', ' '};
      EXPECT_EQ(label_digit(thing, place).view(), std::string_view(expected, 4))
          << "thing " << thing << " place " << place;
    }
  }
}

}  // namespace
}  // namespace dendrogram
