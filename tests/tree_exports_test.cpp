// The exports of upgma-tree: the merges, as upgma's CLUM.DAT holds them
// for any number of things, and SciPy's linkage matrix, which SciPy takes
// as valid and which makes the clusters of SciPy's own average linkage.

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/linkage.h"
#include "core/merge_loop.h"
#include "io/history_file.h"
#include "tree_support.h"
#include "support/tools.h"

namespace {

using namespace tree_test;

// Gives MergeStep's fields in the order used by the tables below: the label kept, the label
// absorbed, the size of the joined group, the number of the merge and its value.
core::MergeStep step(int keep, int drop, int size, int number, float value) {
  return core::MergeStep{keep, drop, size, number, value};
}

// The worked matrix joins 1-2 at 2, 3-4 at 4 and the two pairs at 7.5.
const std::vector<core::MergeStep> worked_steps = {step(1, 2, 2, 1, 2.0f), step(3, 4, 2, 2, 4.0f),
                                                   step(1, 3, 4, 3, 7.5f)};

// Labels count from 1 and clusters from 0, so things 1 to 4 are clusters 0 to 3, and the merge of
// row r, counted from 0, makes cluster 4 + r. The last step, 1 with 3, thus becomes row {4, 5}, as
// both labels stand for pairs by then.
TEST(CoreLinkage, ClustersCountFromZeroAndMergesFollowTheThings) {
  const core::HeightScale distances(core::DataKind::dissimilarity, 0.0f);
  const std::vector<core::LinkageRow> rows = core::scipy_linkage(worked_steps, 4, distances);
  const std::vector<core::LinkageRow> expected = {{0, 1, 2, 2}, {2, 3, 4, 2}, {4, 5, 7.5, 4}};
  EXPECT_EQ(rows, expected);
  // Similarities stand at C minus their value.
  const core::HeightScale similarities(core::DataKind::similarity, 10.0f);
  const std::vector<core::LinkageRow> from_similarities = core::scipy_linkage(worked_steps, 4, similarities);
  // With C = 10 the merge at 2 stands at 10 - 2 = 8, and the last, at 7.5, at 2.5. These values
  // are exact in binary, so plain equality holds.
  EXPECT_EQ(from_similarities[0][2], 8.0);
  EXPECT_EQ(from_similarities[2][2], 2.5);
}

// A chain: each merge takes the group that the one before it made.
TEST(CoreLinkage, AGroupJoinedAgainIsTheClusterOfItsLastMerge) {
  // Label 2 is kept by the first merge and absorbed by the second, where it must already mean
  // cluster 4 and no longer thing 2 (cluster 1).
  const std::vector<core::MergeStep> chain = {step(2, 3, 2, 1, 1.0f), step(1, 2, 3, 2, 2.0f), step(1, 4, 4, 3, 3.0f)};
  const std::vector<core::LinkageRow> rows =
      core::scipy_linkage(chain, 4, core::HeightScale(core::DataKind::dissimilarity, 0.0f));
  // The kept group's cluster comes first even when its number is the larger: the last row is {5,
  // 3}, not {3, 5}.
  const std::vector<core::LinkageRow> expected = {{1, 2, 1, 2}, {0, 4, 2, 3}, {5, 3, 3, 4}};
  EXPECT_EQ(rows, expected);
}

TEST(CoreLinkage, StepsThatAreNoRunAreRefused) {
  const core::HeightScale scale(core::DataKind::dissimilarity, 0.0f);
  // Four things need exactly three merges, each of two different groups that still stand. Each
  // list breaks one of these rules.
  const std::vector<std::vector<core::MergeStep>> wrong = {
      {step(1, 2, 2, 1, 1.0f), step(1, 3, 3, 2, 2.0f)},                          // too few for 4
      {step(1, 2, 2, 1, 1.0f), step(2, 3, 2, 2, 2.0f), step(1, 4, 4, 3, 3.0f)},  // 2 was absorbed
      {step(1, 5, 2, 1, 1.0f), step(1, 3, 3, 2, 2.0f), step(1, 4, 4, 3, 3.0f)},  // no thing 5
      {step(1, 1, 2, 1, 1.0f), step(1, 3, 3, 2, 2.0f), step(1, 4, 4, 3, 3.0f)},  // a group with itself
  };
  for (const std::vector<core::MergeStep>& steps : wrong) {
    EXPECT_THROW(core::scipy_linkage(steps, 4, scale), std::invalid_argument);
  }
}

struct MergeLine {
  int keep, drop, size;
  float value;
};

// A line that does not parse fails the test but still adds an entry, so entry m stays the merge of
// line m.
std::vector<MergeLine> merge_lines(const std::string& text) {
  std::vector<MergeLine> lines;
  for (const std::string& line : lines_of(text)) {
    std::istringstream in(line);
    MergeLine merge{};
    std::string value;
    in >> merge.keep >> merge.drop >> merge.size >> value;
    // The value is taken as a word and converted straight to float, which gives the float nearest
    // to the text. Comparing the end pointer refuses leftovers, so a word such as 7.5x fails.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), merge.value);
    EXPECT_TRUE(error == std::errc{} && end == value.data() + value.size()) << line;
    lines.push_back(merge);
  }
  return lines;
}

class TreeMergesExamples : public testing::TestWithParam<const char*> {};

// The pairs of CLUM.DAT, and values that CLUM.DAT's F8.3 field shows as
// upgma wrote them.
TEST_P(TreeMergesExamples, AreThoseOfUpgmasMergeHistory) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, GetParam());
  const TreeRun run = run_tree({"--merges", "merges.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<MergeLine> merges = merge_lines(scratch.read("merges.txt"));
  const std::vector<std::string> clum = lines_of(scratch.read("CLUM.DAT"));
  const std::vector<MergeRecord> records = merge_records(scratch.read("CLUM.DAT"));
  // The loop below indexes both lists with one counter, so unequal lengths must stop the test
  // here.
  ASSERT_EQ(merges.size(), records.size());
  // Indexed by label, with entry 0 unused: 3 merges mean 4 things and so 5 entries, each starting
  // as a group of one.
  std::vector<int> size(records.size() + 2, 1);
  for (std::size_t m = 0; m < merges.size(); ++m) {
    SCOPED_TRACE("merge " + std::to_string(m + 1));
    EXPECT_EQ(merges[m].keep, records[m].keep);
    EXPECT_EQ(merges[m].drop, records[m].drop);
    // The merges start at the fourth line of CLUM.DAT, with the value in the eight characters
    // after the first seven. The field keeps three decimals, so the full value is put through the
    // same formatting and compared as text.
    EXPECT_EQ(io::merge_value_field(merges[m].value), clum[3 + m].substr(7, 8));
    // The kept label must take in the absorbed group before the comparison, as the file gives the
    // size after the merge: a pair joined with a single thing shows 3.
    size[records[m].keep] += size[records[m].drop];
    EXPECT_EQ(merges[m].size, size[records[m].keep]);
  }
}

INSTANTIATE_TEST_SUITE_P(Tree, TreeMergesExamples, testing::ValuesIn(example_names));

// The text reads back to the very float of each merge, for any N.
TEST(TreeMerges, ValuesReadBackToTheFloatsOfTheRun) {
  harness::ScratchFolder scratch;
  core::ProximityMatrix matrix = random_matrix(160, 11);
  // Written before the merge loop is handed the matrix, so the program and the loop start from the
  // same values.
  scratch.write("big.dat", matrix_text(matrix));
  ASSERT_EQ(run_tree({"big.dat", "--kind", "dis", "--merges", "merges.txt"}).status, 0);
  const std::vector<MergeLine> merges = merge_lines(scratch.read("merges.txt"));
  const core::MergeRun run = core::run_merge_loop(matrix, core::DataKind::dissimilarity, core::Limits::none);
  ASSERT_EQ(merges.size(), run.steps.size());
  for (std::size_t m = 0; m < merges.size(); ++m) {
    EXPECT_EQ(merges[m].keep, run.steps[m].keep_label);
    EXPECT_EQ(merges[m].drop, run.steps[m].drop_label);
    EXPECT_EQ(merges[m].size, run.steps[m].new_size);
    // Exact equality is meant: a text rounded to a few decimals would fail here.
    EXPECT_EQ(merges[m].value, run.steps[m].merge_value) << "merge " << m + 1;
  }
}

// numpy.loadtxt reads the linkage file, SciPy takes it as valid, and on
// matrices without ties SciPy's own average linkage makes the same
// clusters at the same heights, up to single precision.
TEST(TreeLinkage, SciPyLoadsItAndFindsItsOwnClusters) {
  NEEDS_TOOL(tools::python_imports("numpy, scipy.cluster.hierarchy"),
             "/usr/bin/python3 with numpy and scipy (Debian python3-scipy)");
  harness::ScratchFolder scratch;
  std::vector<std::string> cases;
  for (const char* example : {"eurodist", "UScitiesD"}) {
    prepare_example(scratch, example);
    ASSERT_EQ(run_tree({"--linkage", std::string(example) + ".linkage"}).status, 0);
    // The script opens a .matrix and a .linkage file for each name, so the example's matrix is
    // stored under its own name before the next example is prepared.
    scratch.write(std::string(example) + ".matrix", scratch.read("MATRIX.DAT"));
    cases.push_back(example);
  }
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const std::string name = "random" + std::to_string(seed);
    scratch.write(name + ".matrix", matrix_text(random_matrix(40 * seed, seed)));
    ASSERT_EQ(run_tree({name + ".matrix", "--kind", "dis", "--linkage", name + ".linkage"}).status, 0);
    cases.push_back(name);
  }
  // Each cluster is turned into the set of its things, mapped to its height, so neither the order
  // of rows nor that within a pair matters. The matrix goes through float32 first, to give SciPy
  // the same single precision values. Heights may differ by a relative 1e-5, about 0.0017 at a
  // height of 172.
  scratch.write("check.py",
                "import sys\n"
                "import numpy as np\n"
                "from scipy.cluster import hierarchy\n"
                "from scipy.spatial.distance import squareform\n"
                "def clusters(z):\n"
                "    n = len(z) + 1\n"
                "    members = [frozenset([i]) for i in range(n)]\n"
                "    for a, b, h, size in z:\n"
                "        members.append(members[int(a)] | members[int(b)])\n"
                "    return {members[n + k]: z[k][2] for k in range(n - 1)}\n"
                "for name in sys.argv[1:]:\n"
                "    z = np.loadtxt(name + '.linkage')\n"
                "    hierarchy.is_valid_linkage(z, throw=True, name=name)\n"
                "    d = np.loadtxt(name + '.matrix').astype(np.float32).astype(np.float64)\n"
                "    theirs = clusters(hierarchy.linkage(squareform(d, checks=False), 'average'))\n"
                "    ours = clusters(z)\n"
                "    assert set(ours) == set(theirs), name + ': other clusters'\n"
                "    for c in ours:\n"
                "        assert abs(ours[c] - theirs[c]) <= 1e-5 * theirs[c], name\n"
                "    print(name, 'ok')\n");
  std::string arguments;
  for (const std::string& name : cases) arguments += " " + name;
  const harness::RunResult run = harness::run_command(scratch.path(), "/usr/bin/python3 check.py" + arguments);
  EXPECT_EQ(run.status, 0) << run.errors;
  // A failed check ends the script with an error, and each name that passes prints one line, so
  // two examples and four random matrices must give six.
  EXPECT_EQ(lines_of(run.console).size(), cases.size()) << run.console << run.errors;
}

}  // namespace
