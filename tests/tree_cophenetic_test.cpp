// Cophenetic values and their correlation with the matrix, against values
// of established tools and against the merge values of upgma's own run.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/merge_loop.h"
#include "records/editors.h"
#include "tree_support.h"

namespace {

using namespace tree_test;

// Reads the printed correlation and tree.coph.txt back from runs with --cophenetic and holds them
// against reference numbers, against merge steps computed in process and against a second
// clustering of the file itself. The parameterized tests call prepare_example before run_tree,
// since the run and the later reads work on files in the scratch folder. CLUM.DAT supplies the
// number of things, the kind of data and the merge order; its values have three decimals only, so
// core_steps supplies them in full.
double correlation_of(const std::string& out) {
  const std::string head = "cophenetic correlation: ";
  EXPECT_EQ(out.rfind(head, 0), 0u) << out;
  return std::stod(out.substr(head.size()));
}

// The cophenetic matrix file, each value read back as a float.
std::vector<std::vector<float>> read_matrix(const std::string& text) {
  // An empty row 0 and a 0 at the head of each later row let the indices be thing numbers, counted
  // from 1. A file of n lines so gives n + 1 rows.
  std::vector<std::vector<float>> rows{{}};
  for (const std::string& line : lines_of(text)) {
    std::vector<float> row{0.0f};
    std::istringstream in(line);
    for (std::string value; in >> value;) {
      EXPECT_EQ(value.find_first_of("eE"), std::string::npos) << value;
      // strtof rounds the decimal text straight to float. A detour through double would round
      // twice and could miss by one bit, which the bitwise comparison below would report.
      row.push_back(std::strtof(value.c_str(), nullptr));
    }
    rows.push_back(row);
  }
  return rows;
}

struct ReferenceCase {
  const char* example;
  double r;  // double precision, from established tools
};
constexpr ReferenceCase reference_cases[] = {
    {"eurodist", 0.727943245859},
    {"UScitiesD", 0.810193699880},
    {"Harman74_cor", 0.772579250106},
};

TEST(TreeCophenetic, CorrelationAgreesWithEstablishedTools) {
  for (const ReferenceCase& c : reference_cases) {
    SCOPED_TRACE(c.example);
    harness::ScratchFolder scratch;
    prepare_example(scratch, c.example);
    TreeRun run = run_tree({"--cophenetic"});
    // A failed run has to stop here: correlation_of cuts and parses the output, and std::stod
    // throws where it finds no number.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(correlation_of(run.out), c.r, 1e-6);
  }
}

// The merge steps of the clustering core on a plainly parsed matrix.
std::vector<core::MergeStep> core_steps(const std::string& text, int n, core::DataKind kind) {
  core::ProximityMatrix matrix(static_cast<std::size_t>(n));
  std::istringstream in(text);
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (float& cell : matrix.row(r)) in >> cell;
  }
  core::MergeRun run = core::run_merge_loop(matrix, kind, core::Limits::legacy);
  EXPECT_EQ(run.stuck_merge, 0);
  return run.steps;
}

class TreeCopheneticExamples : public testing::TestWithParam<const char*> {};

// Each pair's cophenetic value is, to the bit, the merge value of the step
// that first joins it, and that step is the one of upgma's run.
TEST_P(TreeCopheneticExamples, ValuesAreTheMergeValuesOfUpgmasRunInFullPrecision) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, GetParam());
  ASSERT_EQ(run_tree({"--cophenetic"}).status, 0);
  const std::string clum = scratch.read("CLUM.DAT");
  const int n = count_of(clum);
  const auto kind = holds_similarities(clum) ? core::DataKind::similarity : core::DataKind::dissimilarity;
  const std::vector<core::MergeStep> steps = core_steps(scratch.read("MATRIX.DAT"), n, kind);
  const std::vector<MergeRecord> records = merge_records(clum);
  const std::vector<std::string> clum_lines = lines_of(clum);
  ASSERT_EQ(steps.size(), records.size());
  for (std::size_t m = 0; m < steps.size(); ++m) {
    EXPECT_EQ(steps[m].keep_label, records[m].keep);
    EXPECT_EQ(steps[m].drop_label, records[m].drop);
    // Three lines stand before the first merge, and the value fills 8 characters from offset 7.
    // The comparison is of text, so padding and rounding count too.
    EXPECT_EQ(records::edit_fixed(steps[m].merge_value, 8, 3), clum_lines[3 + m].substr(7, 8));
  }

  const std::vector<std::vector<float>> cophenetic = read_matrix(scratch.read("tree.coph.txt"));
  ASSERT_EQ(cophenetic.size(), static_cast<std::size_t>(n + 1));
  std::vector<int> group(n + 1);
  for (int t = 1; t <= n; ++t) group[t] = t;
  for (const core::MergeStep& step : steps) {
    // Steps 1-2, 3-4 and 1-3 leave the groups 1 1 3 3 before the last step; keep is then 1 and
    // drop 3, and the pairs 1-3, 1-4, 2-3 and 2-4 are checked.
    const int keep = group[step.keep_label], drop = group[step.drop_label];
    for (int a = 1; a <= n; ++a) {
      for (int b = 1; b <= n; ++b) {
        if (group[a] == keep && group[b] == drop) {
          EXPECT_EQ(std::bit_cast<std::uint32_t>(cophenetic[a][b]),
                    std::bit_cast<std::uint32_t>(static_cast<float>(step.merge_value)))
              << a << "-" << b << ": " << cophenetic[a][b] << " vs " << step.merge_value;
          EXPECT_EQ(cophenetic[b][a], cophenetic[a][b]);
        }
      }
    }
    // Relabelling waits until the pairs are checked, as they are found by their two different
    // groups. Afterwards both ends share a group, so no later step checks them again.
    for (int t = 1; t <= n; ++t) {
      if (group[t] == drop) group[t] = keep;
    }
  }
}

// The cophenetic matrix of a group-average tree is ultrametric: clustered
// again it gives back the same merge values and a correlation of 1.
TEST_P(TreeCopheneticExamples, CopheneticMatrixClustersBackToTheSameHeights) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, GetParam());
  ASSERT_EQ(run_tree({"--cophenetic"}).status, 0);
  const std::string clum = scratch.read("CLUM.DAT");
  const std::string n = std::to_string(count_of(clum));
  const std::string kind = holds_similarities(clum) ? "sim" : "dis";
  // The second run writes tree.coph.txt too, so it gets its own folder; otherwise it would replace
  // the file it is compared with.
  fs::create_directory("again");
  fs::copy_file("tree.coph.txt", "again/MATRIX.DAT");
  fs::current_path("again");
  TreeRun run = run_tree({"-n", n, "--kind", kind, "--cophenetic"});
  // Goes back before the assertion, which leaves the test at once when it fails.
  fs::current_path(scratch.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NEAR(correlation_of(run.out), 1.0, 1e-9);
  EXPECT_EQ(harness::read_file(scratch.path() / "again" / "tree.coph.txt"), scratch.read("tree.coph.txt"));
}

INSTANTIATE_TEST_SUITE_P(Tree, TreeCopheneticExamples, testing::ValuesIn(example_names));

// Two things make one pair, so each side of the correlation has the single value 3 and a variance
// of 0. The run still succeeds and writes the matrix.
TEST(TreeCophenetic, TwoThingsGiveNoCorrelation) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", "0 3\n3 0\n");
  TreeRun run = run_tree({"-n", "2", "--kind", "dis", "--cophenetic"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "cophenetic correlation: undefined (no variation)\n");
  EXPECT_EQ(scratch.read("tree.coph.txt"), "0 3\n3 0\n");
}

}  // namespace
