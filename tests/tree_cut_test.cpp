// Cuts of the tree into groups: exactly k groups, every merge up to a
// level, and the warning for a cut that falls on a tie.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tree_support.h"

namespace {

using namespace tree_test;

// Checks the table's form against the labels and returns its groups.
std::vector<int> checked_groups(const std::string& table, const std::vector<std::string>& labels) {
  const std::vector<std::string> lines = lines_of(table);
  EXPECT_EQ(lines.size() + 1, labels.size());
  for (std::size_t t = 1; t <= lines.size() && t < labels.size(); ++t) {
    EXPECT_EQ(lines[t - 1].substr(0, lines[t - 1].rfind('\t')), std::to_string(t) + "\t" + labels[t]);
  }
  return group_column(table);
}

class TreeCutExamples : public testing::TestWithParam<const char*> {};

// For every k, the groups are those left after the first N - k merges of
// upgma's run, numbered by first appearance in thing order.
TEST_P(TreeCutExamples, EveryKGivesTheGroupsOfUpgmasMerges) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, GetParam());
  const std::string clum = scratch.read("CLUM.DAT");
  const int n = count_of(clum);
  const std::vector<MergeRecord> records = merge_records(clum);
  const std::vector<std::string> labels = numbered_labels(scratch.read("labels.txt"));
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE("k = " + std::to_string(k));
    TreeRun run = run_tree({"-l", "labels.txt", "-k", std::to_string(k)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int> groups = checked_groups(scratch.read("tree.groups.tsv"), labels);
    EXPECT_EQ(groups, groups_after(records, n, n - k));
    EXPECT_EQ(std::set<int>(groups.begin() + 1, groups.end()).size(), static_cast<std::size_t>(k));
  }
}

INSTANTIATE_TEST_SUITE_P(Tree, TreeCutExamples, testing::ValuesIn(example_names));

struct LevelCase {
  const char* kind;
  const char* matrix;
  const char* level;
  std::vector<int> groups;  // things 1 to 4
};

// Dissimilarities join 1-2 at 2, 3-4 at 4, all at 7.5; the similarities
// join 1-2 at the float nearest 0.9 (0.89999997615814209, below 0.9),
// 3-4 at that of 0.8 (0.80000001192092896, above 0.8), all at 0.2. A level
// is compared with the merge values as doubles, as SciPy's fcluster and
// R's cutree compare heights: 0.9 typed lies beyond the merge at 0.9.
const std::string similarities = "1 0.9 0.2 0.1\n0.9 1 0.3 0.2\n0.2 0.3 1 0.8\n0.1 0.2 0.8 1\n";
const LevelCase level_cases[] = {
    {"dis", worked_matrix.c_str(), "1.999", {0, 1, 2, 3, 4}},
    {"dis", worked_matrix.c_str(), "2", {0, 1, 1, 2, 3}},
    {"dis", worked_matrix.c_str(), "3.999", {0, 1, 1, 2, 3}},
    {"dis", worked_matrix.c_str(), "4", {0, 1, 1, 2, 2}},
    {"dis", worked_matrix.c_str(), "7.5", {0, 1, 1, 1, 1}},
    {"sim", similarities.c_str(), "0.9", {0, 1, 2, 3, 4}},
    {"sim", similarities.c_str(), "0.89999997615814209", {0, 1, 1, 2, 3}},
    {"sim", similarities.c_str(), "0.8001", {0, 1, 1, 2, 3}},
    {"sim", similarities.c_str(), "0.8", {0, 1, 1, 2, 2}},
    {"sim", similarities.c_str(), "0.2", {0, 1, 1, 1, 1}},
    {"sim", similarities.c_str(), "0.95", {0, 1, 2, 3, 4}},
};

TEST(TreeCut, HeightTakesEveryMergeUpToTheLevelInclusive) {
  for (const LevelCase& c : level_cases) {
    SCOPED_TRACE(std::string(c.kind) + " at " + c.level);
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", c.matrix);
    TreeRun run = run_tree({"-n", "4", "--kind", c.kind, "--height", c.level});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(group_column(scratch.read("tree.groups.tsv")), c.groups);
    EXPECT_EQ(run.err, "");
  }
}

// A level typed as a merge value of upgma's run takes that merge.
TEST(TreeCut, HeightAtAMergeValueOfAnExampleTakesThatMerge) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  const std::vector<MergeRecord> records = merge_records(scratch.read("CLUM.DAT"));
  // Brussels and Hook of Holland join at 172 km.
  ASSERT_EQ(run_tree({"--height", "172"}).status, 0);
  std::vector<int> groups = group_column(scratch.read("tree.groups.tsv"));
  int made = 0;
  while (made < static_cast<int>(records.size()) && records[made].value <= 172.0) ++made;
  EXPECT_EQ(groups, groups_after(records, 21, made));
  EXPECT_EQ(groups[3], groups[11]) << "Brussels and Hook of Holland";
  ASSERT_EQ(run_tree({"--height", "171.99"}).status, 0);
  groups = group_column(scratch.read("tree.groups.tsv"));
  EXPECT_NE(groups[3], groups[11]);
}

struct TieCase {
  const char* kind;
  const char* matrix;
  int n;
  int k;
  bool warned;
  std::vector<int> groups;
};

// Three things all at similarity 0.5: the last pair in scan order (2, 3)
// joins first. Four things with 1-2 and 3-4 both at distance 1: two merges
// at one level, which either order makes.
const TieCase tie_cases[] = {
    {"sim", "1 0.5 0.5\n0.5 1 0.5\n0.5 0.5 1\n", 3, 2, true, {0, 1, 2, 2}},
    {"sim", "1 0.5 0.5\n0.5 1 0.5\n0.5 0.5 1\n", 3, 1, false, {0, 1, 1, 1}},
    {"sim", "1 0.5 0.5\n0.5 1 0.5\n0.5 0.5 1\n", 3, 3, false, {0, 1, 2, 3}},
    {"dis", "0 1 5 5\n1 0 5 5\n5 5 0 1\n5 5 1 0\n", 4, 3, true, {0, 1, 2, 3, 3}},
    {"dis", "0 1 5 5\n1 0 5 5\n5 5 0 1\n5 5 1 0\n", 4, 2, false, {0, 1, 1, 2, 2}},
};

TEST(TreeCut, KOnATieWarnsThatTheGroupsAreNotUnique) {
  for (const TieCase& c : tie_cases) {
    SCOPED_TRACE(std::string(c.matrix) + "k = " + std::to_string(c.k));
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", c.matrix);
    TreeRun run = run_tree({"-n", std::to_string(c.n), "--kind", c.kind, "-k", std::to_string(c.k)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(group_column(scratch.read("tree.groups.tsv")), c.groups);
    EXPECT_EQ(run.err.find("warning: the cut falls on a tie") != std::string::npos, c.warned) << run.err;
  }
}

TEST(TreeCut, KBeyondTheThingsIsAWrongOption) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", worked_matrix);
  TreeRun run = run_tree({"-n", "4", "--kind", "dis", "-k", "5"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("-k 5: the matrix has only 4 things"), std::string::npos) << run.err;
  EXPECT_FALSE(scratch.exists("tree.groups.tsv"));
}

}  // namespace
