// A PHYLIP file of many data sets, as resampling tools write them: one tree
// a data set, in their order, each the tree of that data set alone; the
// Newick trees one a line in one file, the other outputs numbered.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tree_support.h"

namespace {

using namespace tree_test;

// A square PHYLIP data set of `count` things with relaxed names; distances
// with three decimals, so that ties are rare but may come.
std::string phylip_data_set(std::size_t count, std::mt19937& random) {
  std::uniform_int_distribution<int> thousandths(1, 99999);
  std::vector<std::vector<int>> cells(count, std::vector<int>(count, 0));
  for (std::size_t r = 0; r < count; ++r) {
    for (std::size_t c = r + 1; c < count; ++c) cells[r][c] = cells[c][r] = thousandths(random);
  }
  std::string text = "    " + std::to_string(count) + "\n";
  for (std::size_t r = 0; r < count; ++r) {
    text += "taxon_" + std::to_string(r + 1);
    for (std::size_t c = 0; c < count; ++c) text += " " + core::fixed(cells[r][c] / 1000.0, 3);
    text += "\n";
  }
  return text;
}

TEST(TreeDataSets, EachTreeIsThatOfItsDataSetAloneInTheirOrder) {
  constexpr int data_sets = 20;
  harness::ScratchFolder scratch;
  std::mt19937 random(2023);
  std::string all;
  for (int d = 1; d <= data_sets; ++d) {
    const std::string one = phylip_data_set(4 + static_cast<std::size_t>(d) % 7 * 3, random);
    scratch.write("alone" + std::to_string(d) + ".phy", one);
    all += one + (d % 3 == 0 ? "\n" : "");  // empty lines between some of them
  }
  scratch.write("bootstrap.phy", all);
  const std::vector<std::string> outputs = {"--newick", "--svg", "-k", "3", "--cophenetic"};
  auto arguments = [&outputs](const std::string& matrix, const std::string& prefix, const std::string& merges) {
    std::vector<std::string> args = {matrix, "-o", prefix, "--merges", merges};
    args.insert(args.end(), outputs.begin(), outputs.end());
    return args;
  };
  const TreeRun run = run_tree(arguments("bootstrap.phy", "boot", "m.txt"));
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<std::string> trees = lines_of(scratch.read("boot.nwk"));
  ASSERT_EQ(trees.size(), static_cast<std::size_t>(data_sets));
  const std::vector<std::string> printed = lines_of(run.out);
  ASSERT_EQ(printed.size(), static_cast<std::size_t>(data_sets));
  for (int d = 1; d <= data_sets; ++d) {
    SCOPED_TRACE(d);
    const std::string n = std::to_string(d);
    const TreeRun alone = run_tree(arguments("alone" + n + ".phy", "alone" + n, "alone" + n + ".m.txt"));
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(trees[d - 1] + "\n", scratch.read("alone" + n + ".nwk"));
    EXPECT_EQ(scratch.read("boot." + n + ".svg"), scratch.read("alone" + n + ".svg"));
    EXPECT_EQ(scratch.read("boot." + n + ".groups.tsv"), scratch.read("alone" + n + ".groups.tsv"));
    EXPECT_EQ(scratch.read("boot." + n + ".coph.txt"), scratch.read("alone" + n + ".coph.txt"));
    EXPECT_EQ(scratch.read("m." + n + ".txt"), scratch.read("alone" + n + ".m.txt"));
    EXPECT_EQ(printed[d - 1], "data set " + n + ": " + alone.out.substr(0, alone.out.size() - 1));
  }
  EXPECT_FALSE(scratch.exists("boot.svg"));
}

// What a data set says on standard error says which data set it is; a
// fault in one names it, and nothing is written.
TEST(TreeDataSets, MessagesNameTheirDataSet) {
  harness::ScratchFolder scratch;
  scratch.write("two.phy", "2\na 0 1\nb 1 0\n3\nx 0 -1 4\ny -1 0 3\nz 4 3 0\n");
  const TreeRun run = run_tree({"two.phy", "--newick"});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "upgma-tree: data set 2: warning: two.phy holds negative dissimilarities, the first -1 in row 1, column 2: "
            "merges below 0 give negative heights and branch lengths\n");
  const TreeRun refused = run_tree({"two.phy", "-k", "3", "-o", "cut"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(refused.err.starts_with("upgma-tree: data set 1: -k 3: the matrix has only 2 things\n")) << refused.err;
  EXPECT_FALSE(scratch.exists("cut.nwk"));
}

// The numbered outputs of several data sets go through the checks of the
// names: a numbered name may not replace an input; "-" is not numbered
// and carries the merges of each data set in turn.
TEST(TreeDataSets, NumberedOutputsAreCheckedAsTheOthers) {
  harness::ScratchFolder scratch;
  scratch.write("two.phy", "2\na 0 1\nb 1 0\n2\nx 0 3\ny 3 0\n");
  scratch.write("names.1.txt", "p\nq\n");
  const TreeRun to_standard_output = run_tree({"two.phy", "--merges", "-"});
  EXPECT_EQ(to_standard_output.status, 0) << to_standard_output.err;
  EXPECT_EQ(to_standard_output.out, "1 2 2 1\n1 2 2 3\n");
  const TreeRun onto_input = run_tree({"two.phy", "-l", "names.1.txt", "--merges", "names.txt"});
  EXPECT_EQ(onto_input.status, 2);
  EXPECT_TRUE(onto_input.err.starts_with("upgma-tree: --merges names.1.txt would replace the labels names.1.txt"))
      << onto_input.err;
  EXPECT_EQ(scratch.read("names.1.txt"), "p\nq\n");
}

}  // namespace
