// Ties: the steps at which more than one pair had the chosen value, and
// whether another choice there gives another tree, checked against every
// other choice made in full.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/agglomeration.h"
#include "core/merge_loop.h"
#include "core/ties.h"

namespace {

using core::GroupPair;
using core::TieEffect;

core::ProximityMatrix matrix_of(const std::vector<std::vector<float>>& rows) {
  core::ProximityMatrix matrix(rows.size());
  for (std::size_t r = 1; r <= rows.size(); ++r) {
    for (std::size_t c = 1; c <= rows.size(); ++c) matrix.at(r, c) = rows[r - 1][c - 1];
  }
  return matrix;
}

std::vector<core::TiedMerge> ties_of(const core::ProximityMatrix& matrix, core::DataKind kind,
                                     std::size_t listed = 10) {
  core::ProximityMatrix merged = matrix;
  const core::MergeRun run = core::run_merge_loop(merged, kind, core::Limits::none);
  return core::tied_merges(matrix, kind, run.steps, listed).value();
}

struct ExpectedTie {
  int merge;
  std::size_t pair_count;
  std::vector<GroupPair> pairs;
  GroupPair chosen;
  TieEffect effect;
};

struct TieCase {
  const char* what;
  std::vector<std::vector<float>> rows;
  core::DataKind kind;
  std::vector<ExpectedTie> ties;
};

const TieCase tie_cases[] = {
    {"no tie", {{0, 1, 5, 6}, {1, 0, 4, 7}, {5, 4, 0, 2}, {6, 7, 2, 0}}, core::DataKind::dissimilarity, {}},
    // 1-2 and 3-4 at 1: whichever goes first, the other follows.
    {"two pairs apart", {{0, 1, 5, 5}, {1, 0, 5, 5}, {5, 5, 0, 1}, {5, 5, 1, 0}}, core::DataKind::dissimilarity,
     {{1, 2, {{1, 2}, {3, 4}}, {3, 4}, TieEffect::same_tree}}},
    // 2 is as close to 1 as to 3: {2, 3} is formed, {1, 2} would have been.
    {"two pairs that share a thing", {{0, 1, 3, 9}, {1, 0, 1, 9}, {3, 1, 0, 9}, {9, 9, 9, 0}},
     core::DataKind::dissimilarity, {{1, 2, {{1, 2}, {2, 3}}, {2, 3}, TieEffect::another_tree}}},
    // Three at one distance: any of the three pairs first, each another
    // binary tree (with the same heights).
    {"an equilateral triangle", {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}, core::DataKind::dissimilarity,
     {{1, 3, {{1, 2}, {1, 3}, {2, 3}}, {2, 3}, TieEffect::another_tree}}},
    {"similarities that share a thing", {{1, 0.8f, 0.8f}, {0.8f, 1, 0.1f}, {0.8f, 0.1f, 1}}, core::DataKind::similarity,
     {{1, 2, {{1, 2}, {1, 3}}, {1, 3}, TieEffect::another_tree}}},
    // Below the diagonal, 3 and 4 stand close to 1: a merge may average in
    // a value below the tie.
    {"apart, in a matrix that is not symmetric", {{0, 1, 5, 5}, {1, 0, 5, 5}, {0.5f, 5, 0, 1}, {0.5f, 5, 1, 0}},
     core::DataKind::dissimilarity, {{1, 2, {{1, 2}, {3, 4}}, {3, 4}, TieEffect::perhaps_another_tree}}},
};

TEST(CoreTies, NamesTheTiedStepsAndWhatAnotherChoiceWouldDo) {
  for (const TieCase& c : tie_cases) {
    SCOPED_TRACE(c.what);
    const std::vector<core::TiedMerge> ties = ties_of(matrix_of(c.rows), c.kind);
    ASSERT_EQ(ties.size(), c.ties.size());
    for (std::size_t k = 0; k < ties.size(); ++k) {
      EXPECT_EQ(ties[k].merge_number, c.ties[k].merge);
      EXPECT_EQ(ties[k].pair_count, c.ties[k].pair_count);
      EXPECT_EQ(ties[k].pairs, c.ties[k].pairs);
      EXPECT_EQ(ties[k].chosen, c.ties[k].chosen);
      EXPECT_EQ(ties[k].effect, c.ties[k].effect);
    }
  }
}

// Thirty things at one distance: 435 pairs tie at the first step, the
// first ten in scan order are listed.
TEST(CoreTies, ListsTheFirstPairsOfAManyfoldTie) {
  std::vector<std::vector<float>> rows(30, std::vector<float>(30, 1.0f));
  for (std::size_t k = 0; k < 30; ++k) rows[k][k] = 0.0f;
  const std::vector<core::TiedMerge> ties = ties_of(matrix_of(rows), core::DataKind::dissimilarity);
  ASSERT_EQ(ties.size(), 28u) << "every step but the last two-group one";
  EXPECT_EQ(ties[0].pair_count, 435u);
  ASSERT_EQ(ties[0].pairs.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(ties[0].pairs[k], (GroupPair{1, 2 + k}));
  EXPECT_EQ(ties[0].chosen, (GroupPair{29, 30}));
  for (const core::TiedMerge& tie : ties) EXPECT_EQ(tie.effect, TieEffect::another_tree);
}

TEST(CoreTies, NoneForValuesThatAreNotFinite) {
  core::ProximityMatrix matrix = matrix_of({{0, 1, 2}, {1, 0, NAN}, {2, NAN, 0}});
  core::ProximityMatrix merged = matrix;
  const core::MergeRun run = core::run_merge_loop(merged, core::DataKind::dissimilarity, core::Limits::legacy);
  EXPECT_FALSE(core::tied_merges(matrix, core::DataKind::dissimilarity, run.steps, 10));
}

// The clusters of a run as sets of things.
using Clusters = std::set<std::vector<int>>;

class Replay {
 public:
  explicit Replay(const core::ProximityMatrix& matrix) : matrix_(matrix), groups_(matrix.count()), members_(matrix.count() + 1) {
    for (std::size_t t = 1; t <= matrix.count(); ++t) members_[t] = {static_cast<int>(t)};
  }

  void merge(std::size_t keep, std::size_t drop) {
    core::merge_groups(matrix_, groups_, keep, drop);
    members_[keep].insert(members_[keep].end(), members_[drop].begin(), members_[drop].end());
    std::sort(members_[keep].begin(), members_[keep].end());
    clusters_.insert(members_[keep]);
  }

  // The rest of the run by the merge loop's own search.
  Clusters finish(core::DataKind kind) {
    while (groups_.count() > 1) {
      const auto pair = core::find_closest_pair(matrix_, groups_, kind, core::Limits::none);
      merge(pair->keep_row, pair->drop_row);
    }
    return clusters_;
  }

  // Every pair of live groups at `value`.
  std::vector<GroupPair> pairs_at(float value) const {
    std::vector<GroupPair> pairs;
    const std::vector<std::int32_t>& rows = groups_.rows();
    for (std::size_t a = 0; a < rows.size(); ++a) {
      for (std::size_t b = a + 1; b < rows.size(); ++b) {
        if (matrix_.at(static_cast<std::size_t>(rows[a]), static_cast<std::size_t>(rows[b])) == value) {
          pairs.push_back({rows[a], rows[b]});
        }
      }
    }
    return pairs;
  }

 private:
  core::ProximityMatrix matrix_;
  core::LiveGroups groups_;
  std::vector<std::vector<int>> members_;
  Clusters clusters_;
};

// On symmetric matrices full of ties, every tied step is found with all its
// pairs, and another tree comes of another choice exactly where the
// analysis says so: each other choice is made and the run finished.
TEST(CoreTies, AgreesWithEveryOtherChoiceMadeInFull) {
  std::mt19937 random(20261218);
  int same = 0, another = 0;
  for (int round = 0; round < 1000; ++round) {
    const std::size_t n = 3 + random() % 7;
    std::uniform_int_distribution<int> value(1, 3 + static_cast<int>(random() % 4));
    core::ProximityMatrix matrix(n);
    for (std::size_t r = 1; r <= n; ++r) {
      for (std::size_t c = r + 1; c <= n; ++c) matrix.at(r, c) = matrix.at(c, r) = static_cast<float>(value(random));
    }
    const core::DataKind kind = round % 2 == 0 ? core::DataKind::dissimilarity : core::DataKind::similarity;
    core::ProximityMatrix merged = matrix;
    const core::MergeRun run = core::run_merge_loop(merged, kind, core::Limits::none);
    const std::vector<core::TiedMerge> ties = core::tied_merges(matrix, kind, run.steps, n * n).value();
    Replay actual(matrix);
    for (const core::MergeStep& step : run.steps) actual.merge(step.keep_label, step.drop_label);
    const Clusters actual_clusters = actual.finish(kind);

    std::size_t next_tie = 0;
    Replay before(matrix);
    for (const core::MergeStep& step : run.steps) {
      const std::vector<GroupPair> tied = before.pairs_at(step.merge_value);
      const bool is_tie = tied.size() > 1;
      ASSERT_EQ(is_tie, next_tie < ties.size() && ties[next_tie].merge_number == step.merge_number)
          << "round " << round << ", merge " << step.merge_number;
      if (is_tie) {
        const core::TiedMerge& tie = ties[next_tie++];
        EXPECT_EQ(tie.pairs, tied);
        bool differs = false;
        for (const GroupPair& other : tied) {
          Replay alternative = before;
          alternative.merge(other.first_label, other.second_label);
          differs = differs || alternative.finish(kind) != actual_clusters;
        }
        EXPECT_EQ(differs, tie.effect == TieEffect::another_tree) << "round " << round << ", merge " << step.merge_number;
        ++(differs ? another : same);
      }
      before.merge(step.keep_label, step.drop_label);
    }
  }
  // Both kinds of tie were met.
  EXPECT_GT(same, 100);
  EXPECT_GT(another, 100);
}

// Larger matrices, whose tables compact and whose walks a team shares:
// at every step the replay counts and lists the pairs that a scan of the
// literal merges finds at the step's value.
struct LargeTieCase {
  const char* what;
  std::size_t count;
  int levels;
  bool asymmetric;
  core::DataKind kind;
  unsigned threads;
};

const LargeTieCase large_tie_cases[] = {
    {"symmetric, one thread", 150, 12, false, core::DataKind::dissimilarity, 1},
    {"symmetric, four threads", 150, 12, false, core::DataKind::dissimilarity, 4},
    {"similarities, three threads", 120, 8, false, core::DataKind::similarity, 3},
    {"not symmetric, four threads", 100, 6, true, core::DataKind::dissimilarity, 4},
};

TEST(CoreTies, CountsEveryTiedPairOfLargeMatricesOnAnyThreads) {
  for (const LargeTieCase& c : large_tie_cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 random(20270105);
    std::uniform_int_distribution<int> value(1, c.levels);
    core::ProximityMatrix matrix(c.count);
    for (std::size_t r = 1; r <= c.count; ++r) {
      for (std::size_t col = r + 1; col <= c.count; ++col) {
        matrix.at(r, col) = static_cast<float>(value(random));
        matrix.at(col, r) = c.asymmetric ? static_cast<float>(value(random)) : matrix.at(r, col);
      }
    }
    core::ProximityMatrix merged = matrix;
    const core::MergeRun run = core::run_merge_loop(merged, c.kind, core::Limits::none);
    core::LoopThreads threads(c.threads);
    threads.fewest_shared_rows = 16;
    const std::vector<core::TiedMerge> ties = core::tied_merges(matrix, c.kind, run.steps, 5, threads).value();

    std::size_t next_tie = 0;
    Replay literal(matrix);
    for (const core::MergeStep& step : run.steps) {
      std::vector<GroupPair> tied = literal.pairs_at(step.merge_value);
      if (tied.size() > 1) {
        ASSERT_LT(next_tie, ties.size());
        const core::TiedMerge& tie = ties[next_tie++];
        ASSERT_EQ(tie.merge_number, step.merge_number);
        EXPECT_EQ(tie.pair_count, tied.size()) << "merge " << step.merge_number;
        tied.resize(std::min<std::size_t>(tied.size(), 5));
        EXPECT_EQ(tie.pairs, tied) << "merge " << step.merge_number;
      } else {
        EXPECT_TRUE(next_tie == ties.size() || ties[next_tie].merge_number != step.merge_number);
      }
      literal.merge(step.keep_label, step.drop_label);
    }
    EXPECT_EQ(next_tie, ties.size());
    EXPECT_GT(ties.size(), 10u) << "the case holds ties";
  }
}

}  // namespace
