// No output of upgma-tree holds a number that is not finite: the picture's
// axis for trees whose merges all stand at the leaves' end, values near the
// top of single precision, and heights made infinite by the legacy rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/svg.h"
#include "tree_support.h"

namespace {

using namespace tree_test;

// The search is for lowercase text anywhere in the output, so a label or a word that contained
// "nan" or "inf" would count as well.
bool holds_non_finite_text(const std::string& text) {
  return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

// The arguments of a case are appended to the common ones of the test, so a row states just what
// sets it apart.
struct PictureCase {
  const char* what;
  const char* matrix;
  std::vector<std::string> arguments;
};

TEST(TreeFiniteOutputs, EveryPictureAndTreeHoldsFiniteNumbers) {
  const PictureCase cases[] = {
      {"similarities all at the self-similarity", "1 1\n1 1\n", {"--kind", "sim"}},
      {"dissimilarities all 0", "0 0\n0 0\n", {"--kind", "dis"}},
      {"a similarity near the top of single precision", "0 8e31\n8e31 0\n", {"--kind", "sim"}},
      {"the largest float as a similarity", "0 3.4028235e38\n3.4028235e38 0\n", {"--kind", "sim", "--orient", "top"}},
      {"the largest float as a dissimilarity", "0 3.4028235e38\n3.4028235e38 0\n", {"--kind", "dis"}},
      {"similarities far below the self-similarity", "0 -3e38 -3e38\n-3e38 0 -3e38\n-3e38 -3e38 0\n",
       {"--kind", "sim", "--self", "3e38"}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    scratch.write("m.txt", c.matrix);
    // The linkage goes to a file named here, while the Newick tree and the picture take their
    // default names, tree.nwk and tree.svg.
    std::vector<std::string> arguments = {"m.txt", "--newick", "--svg", "--linkage", "z.txt"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const TreeRun run = run_tree(arguments);
    // A failed run ends the test here, since the output files read below would then say nothing
    // about the numbers.
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"tree.svg", "tree.nwk", "z.txt"}) {
      EXPECT_FALSE(holds_non_finite_text(scratch.read(name))) << name << ":\n" << scratch.read(name);
    }
  }
}

TEST(TreeFiniteOutputs, TheAxisCoversItsValuesWithFiniteTicks) {
  // The third range is about 6.8e38 wide, more than a float can hold but finite in double. The
  // last one has ends that differ in the eighth digit, which needs very fine ticks next to a huge
  // value.
  const std::pair<double, double> ranges[] = {{0.0, 1.0}, {8e31, 1.6e32}, {-3.4028234663852886e38, 3.4028234663852886e38},
                                              {1e-45, 3e-45}, {3.4028233e38, 3.4028235e38}};
  for (const auto& [lowest, highest] : ranges) {
    SCOPED_TRACE(lowest);
    const tree::Axis axis = tree::axis_for(lowest, highest);
    // Ticks are counted by index, and value() turns an index into a place on the axis. The first
    // tick may lie below the range and the last above it, so no value falls outside the picture.
    EXPECT_LE(axis.value(axis.first_tick), lowest);
    EXPECT_GE(axis.value(axis.last_tick), highest);
    // The order is strict: an axis of one tick would have no length to scale by.
    EXPECT_LT(axis.first_tick, axis.last_tick);
  }
}

// The legacy rules let an infinite similarity through: the default
// self-similarity is then infinite, and so is every height.
TEST(TreeFiniteOutputs, HeightsThatAreNotFiniteAreRefused) {
  // The infinity stands in the third row alone; its mirror cell in the first row holds 2.
  harness::ScratchFolder scratch;
  scratch.write("s", "0 1 2\n1 0 3\ninf 3 0\n");
  for (const char* output : {"--newick", "--svg", "--cophenetic"}) {
    SCOPED_TRACE(output);
    const TreeRun run = run_tree({"s", "--kind", "sim", "--limits", "legacy", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("upgma-tree: s: merge 1 would stand at the height inf"), std::string::npos) << run.err;
    // The height is refused before an output file is left behind. The relative names are looked up
    // in the current folder, as the runs themselves do.
    EXPECT_FALSE(fs::exists("tree.nwk") || fs::exists("tree.svg") || fs::exists("tree.coph.txt"));
  }
  // With a finite self-similarity given, the same matrix, infinity included, yields a tree whose
  // text is finite.
  const TreeRun given_self = run_tree({"s", "--kind", "sim", "--limits", "legacy", "--self", "4", "--newick"});
  EXPECT_EQ(given_self.status, 0) << given_self.err;
  EXPECT_FALSE(holds_non_finite_text(scratch.read("tree.nwk")));
}

}  // namespace
