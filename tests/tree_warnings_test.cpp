// upgma-tree's warnings on standard error: a matrix that is not symmetric,
// a kind that looks wrong; none for a matrix without a fault; none with
// --quiet, and the same outputs with or without them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_support.h"

namespace {

using namespace tree_test;

// Feeds small matrices to upgma-tree and checks its standard error word for word, with and without
// --quiet. The table holds a matrix, the kind claimed for it and the full expected text, and one
// test runs each entry twice under different output names to compare the trees. A last test makes
// sure that --quiet does not hide an error.
struct WarningCase {
  const char* what;
  std::string matrix;
  std::string kind;
  std::string warning;  // standard error
};

// In the second matrix 2 differs from 2.5 and 5 from 4, while 6 agrees with its mirror, hence 2
// cells. In the last, the 6 in "6 - similarity" is the matrix's largest value.
const WarningCase warning_cases[] = {
    {"no fault", "0 2 6\n2 0 5\n6 5 0\n", "dis", ""},
    {"not symmetric", "0 2 6\n2.5 0 5\n6 4 0\n", "dis",
     "upgma-tree: warning: m.txt is not symmetric: 2 cells above the diagonal differ from their mirrors below it, the "
     "first row 1, column 2, which holds 2 where row 2, column 1 holds 2.5; the tree is that of the cells as they "
     "stand\n"},
    {"correlations as dissimilarities", "1 0.5 0.2\n0.5 1 0.3\n0.2 0.3 1\n", "dis",
     "upgma-tree: warning: m.txt looks like similarities, not dissimilarities: in every row the diagonal is above "
     "every other cell, as row 1, column 1 holds 1 and the largest other cell of its row 0.5 (--kind sim if they "
     "are)\n"},
    {"distances as similarities", "0 2 6\n2 0 5\n6 5 0\n", "sim",
     "upgma-tree: warning: m.txt looks like dissimilarities, not similarities: in every row the diagonal is below "
     "every other cell, as row 1, column 1 holds 0 and the smallest other cell of its row 2 (--kind dis if they "
     "are)\n"
     "upgma-tree: similarity data: heights are 6 - similarity\n"},
};

TEST(TreeWarnings, EachFaultIsToldAndQuietSilencesIt) {
  for (const WarningCase& c : warning_cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    scratch.write("m.txt", c.matrix);
    const TreeRun told = run_tree({"m.txt", "--format", "tsv", "--kind", c.kind, "--newick", "-o", "told"});
    ASSERT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(told.err, c.warning);
    const TreeRun quiet = run_tree({"m.txt", "--format", "tsv", "--kind", c.kind, "--newick", "-o", "quiet", "-q"});
    ASSERT_EQ(quiet.status, 0);
    // In the last case this covers the notice about heights too, not just the warning.
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(scratch.read("told.nwk"), scratch.read("quiet.nwk"));
  }
}

// Errors are not warnings: --quiet keeps them.
TEST(TreeWarnings, QuietKeepsTheErrors) {
  harness::ScratchFolder scratch;
  // The "x" stands where a number is needed, so no tree can be made.
  scratch.write("m.txt", "0 2 x\n2 0 5\n6 5 0\n");
  const TreeRun run = run_tree({"m.txt", "--format", "tsv", "--kind", "dis", "--quiet"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err, "");
}

}  // namespace
