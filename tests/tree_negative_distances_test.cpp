// Dissimilarities below zero make a tree with negative heights and branch
// lengths: the run goes on, and a warning names the first negative value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_support.h"

namespace {

using namespace tree_test;

// One run on a 4 by 4 matrix: every matrix here must have four rows, since the test passes -n 4
// whatever the case.
struct NegativeCase {
  const char* what;
  std::string matrix;
  std::string kind;
  // The whole expected text, with an empty string where the run must stay silent.
  std::string warning;  // standard error
};

TEST(TreeNegativeDistances, AWarningNamesTheFirstNegativeValue) {
  // Only dissimilarities off the diagonal call for the warning. Similarities escape it because
  // heights are 1 less the value: -0.3 stands at 1.3, still above 0.
  const NegativeCase cases[] = {
      {"negative pairs", "0 2 6 10\n2 0 -5 9\n6 -5 0 -4.25\n10 9 -4.25 0\n", "dis",
       "upgma-tree: warning: MATRIX.DAT holds negative dissimilarities, the first -5 in row 2, column 3: merges "
       "below 0 give negative heights and branch lengths\n"},
      {"below the diagonal only", "0 2 6 10\n2 0 5 9\n6 5 0 4\n10 9 -0.5 0\n", "dis",
       "upgma-tree: warning: MATRIX.DAT is not symmetric: 1 cell above the diagonal differs from its mirror below it, "
       "the first row 3, column 4, which holds 4 where row 4, column 3 holds -0.5; the tree is that of the cells as "
       "they stand\n"
       "upgma-tree: warning: MATRIX.DAT holds negative dissimilarities, the first -0.5 in row 4, column 3: merges "
       "below 0 give negative heights and branch lengths\n"},
      {"on the diagonal, which no merge reads", "-1 2 6 10\n2 0 5 9\n6 5 0 4\n10 9 4 -1\n", "dis", ""},
      {"similarities", "1 0.5 -0.2 -0.3\n0.5 1 -0.1 0\n-0.2 -0.1 1 0.8\n-0.3 0 0.8 1\n", "sim",
       "upgma-tree: similarity data: heights are 1 - similarity\n"},
  };
  for (const NegativeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that a tree.nwk found below comes from this run.
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", c.matrix);
    const TreeRun run = run_tree({"-n", "4", "--kind", c.kind, "--newick"});
    EXPECT_EQ(run.status, 0);
    // Compared in full, so an extra, missing or reordered warning fails too.
    EXPECT_EQ(run.err, c.warning);
    EXPECT_TRUE(scratch.exists("tree.nwk"));
  }
}

TEST(TreeNegativeDistances, TheTreeKeepsItsNegativeBranchLengths) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", "0 -2 6 10\n-2 0 5 9\n6 5 0 4\n10 9 4 0\n");
  const TreeRun run = run_tree({"-n", "4", "--kind", "dis", "--newick"});
  ASSERT_EQ(run.status, 0);
  // Things 1 and 2 merge at -2, which halves to -1 each; 3 and 4 merge at 4. The pairs between
  // them average (6 + 10 + 5 + 9) / 4 = 7.5, half of it 3.75, so the inner branches are 3.75 + 1 =
  // 4.75 and 3.75 - 2 = 1.75.
  EXPECT_EQ(scratch.read("tree.nwk"), "((1:-1,2:-1):4.75,(3:2,4:2):1.75);\n");
}

}  // namespace
