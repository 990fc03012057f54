// The check of the sparse loop's lists for a pair given twice: the table
// of the things a list named, and the check through the loop, where the
// pair given twice stands in two long lists.

#include "core/named_once.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "core/sparse_merge_loop.h"

namespace core {
namespace {

struct NamedCase {
  const char* name;
  std::size_t things;  // named in a list, each once
  bool spread;         // at random over 2^29 groups, or one after the other
};

const NamedCase named_cases[] = {
    {"one thing", 1, false},
    {"two things", 2, true},
    {"a long list, one after the other", 5000, false},
    {"a long list, spread", 5000, true},
};

TEST(NamedOnce, EveryThingNamedAgainIsFoundAndANewListStartsEmpty) {
  std::mt19937 random(29);
  std::uniform_int_distribution<std::uint32_t> any_group(0, (std::uint32_t{1} << 29) - 1);
  NamedOnce named;
  for (const NamedCase& c : named_cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> groups(c.things);
    std::iota(groups.begin(), groups.end(), 7);
    if (c.spread) {
      for (std::uint32_t& g : groups) g = any_group(random);
      std::sort(groups.begin(), groups.end());
      groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    }
    for (int list = 0; list < 2; ++list) {
      named.start(groups.size());
      for (const std::uint32_t g : groups) ASSERT_FALSE(named.named_again(g)) << g;
      std::shuffle(groups.begin(), groups.end(), random);
      for (const std::uint32_t g : groups) ASSERT_TRUE(named.named_again(g)) << g;
    }
  }
}

// Things 1 and 2 each paired with the same 3,000 things spread over 50,000,
// and with each other twice.
TEST(SparseLayout, APairGivenAgainBetweenTwoLongListsIsCountedOnce) {
  constexpr std::size_t things = 50000, partners = 3000;
  std::vector<std::int32_t> others(things - 2);
  std::iota(others.begin(), others.end(), 3);
  std::mt19937 random(29);
  std::shuffle(others.begin(), others.end(), random);
  others.resize(partners);
  for (const bool swapped : {false, true}) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(swapped);
      SCOPED_TRACE(threads);
      ThingPairs<float> pairs;
      pairs.push_back({1, 2, 0.25f});
      for (const std::int32_t other : others) {
        pairs.push_back({1, other, 0.5f});
        pairs.push_back({other, 2, 0.5f});
      }
      pairs.push_back(swapped ? ThingPair<float>{2, 1, 0.25f} : ThingPair<float>{1, 2, 0.25f});
      const SparseRun<float> run =
          run_sparse_merge_loop(things, std::move(pairs), 1.0f, DataKind::dissimilarity, threads);
      EXPECT_FALSE(run.conflict);
      EXPECT_EQ(run.note.repeated, 1u);
      EXPECT_EQ(run.note.within_cutoff, 2 * partners + 1);
      EXPECT_EQ(run.steps.size(), things - 1);
    }
  }
}

}  // namespace
}  // namespace core
