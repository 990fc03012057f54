// The Newick file of upgma-tree, read back by a strict reader of its own:
// rooted, binary, fixed-point lengths, quoted or bare labels, one tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/newick.h"
#include "tree_support.h"
#include "support/tools.h"

namespace {

using namespace tree_test;

struct NewickNode {
  std::string label;  // leaves only
  double length = 0.0;
  bool has_length = false;
  std::unique_ptr<NewickNode> left, right;
  bool is_leaf() const { return !left; }
};

// tree    := node ';' '\n'
// node    := '(' node ',' node ')' [':' length] | label [':' length]
// label   := bare | "'" { char | "''" } "'"   (a bare label is taken as it stands)
// length  := ['-'] digits ['.' digits]
class StrictNewickReader {
 public:
  explicit StrictNewickReader(std::string text) : text_(std::move(text)) {}

  std::unique_ptr<NewickNode> read() {
    auto root = node();
    expect(';');
    expect('\n');
    if (at_ != text_.size()) fail("text after the tree");
    if (root->has_length) fail("a length on the root");
    return root;
  }

 private:
  std::unique_ptr<NewickNode> node() {
    auto made = std::make_unique<NewickNode>();
    if (peek() == '(') {
      ++at_;
      made->left = node();
      expect(',');
      made->right = node();
      expect(')');
    } else {
      made->label = label();
    }
    if (peek() == ':') {
      ++at_;
      made->length = length();
      made->has_length = true;
    }
    return made;
  }

  std::string label() {
    std::string text;
    if (peek() == '\'') {
      for (++at_;; ++at_) {
        if (at_ >= text_.size()) fail("an open quote");
        if (text_[at_] == '\'') {
          if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
            text += '\'';
            ++at_;
          } else {
            ++at_;
            break;
          }
        } else {
          text += text_[at_];
        }
      }
      return text;
    }
    static const std::string special = "()[]':;, \t\n";
    while (at_ < text_.size() && special.find(text_[at_]) == std::string::npos) {
      text += text_[at_];
      ++at_;
    }
    if (text.empty()) fail("a missing label");
    return text;
  }

  double length() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    const std::size_t digits = at_;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (at_ == digits) fail("a length without digits");
    if (peek() == '.') {
      ++at_;
      const std::size_t decimals = at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      if (at_ == decimals) fail("a point without decimals");
    }
    return std::stod(text_.substr(start, at_ - start));
  }

  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + " at offset " + std::to_string(at_) + " of " + text_);
  }

  std::string text_;
  std::size_t at_ = 0;
};

void collect_leaves(const NewickNode& node, std::vector<const NewickNode*>& leaves) {
  if (node.is_leaf()) {
    leaves.push_back(&node);
    return;
  }
  collect_leaves(*node.left, leaves);
  collect_leaves(*node.right, leaves);
}

// Path length from each leaf up to the root, by leaf label.
void distances_to_root(const NewickNode& node, double above, std::map<std::string, double>& distance) {
  const double here = above + node.length;
  if (node.is_leaf()) {
    distance[node.label] = here;
    return;
  }
  distances_to_root(*node.left, here, distance);
  distances_to_root(*node.right, here, distance);
}

// Checks that each node's two sides reach their leaves by equal paths and
// returns the node's height: twice that path for half lengths.
double node_height(const NewickNode& node, double per_height) {
  if (node.is_leaf()) return 0.0;
  const double left = node_height(*node.left, per_height) + node.left->length * per_height;
  const double right = node_height(*node.right, per_height) + node.right->length * per_height;
  EXPECT_NEAR(left, right, 1e-4 * std::max(1.0, std::fabs(left)));
  return left;
}

std::vector<double> node_heights(const NewickNode& node, double per_height) {
  std::vector<double> heights;
  if (node.is_leaf()) return heights;
  heights.push_back(node_height(node, per_height));
  for (const NewickNode* side : {node.left.get(), node.right.get()}) {
    for (double h : node_heights(*side, per_height)) heights.push_back(h);
  }
  return heights;
}

struct WorkedCase {
  const char* branch;
  const char* newick;
};
constexpr WorkedCase worked_cases[] = {
    {"half", "((1:1,2:1):2.75,(3:2,4:2):1.75);\n"},
    {"full", "((1:2,2:2):5.5,(3:4,4:4):3.5);\n"},
};

TEST(TreeNewick, WorkedExampleHasHalfOrFullHeightDifferences) {
  for (const WorkedCase& c : worked_cases) {
    SCOPED_TRACE(c.branch);
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", worked_matrix);
    TreeRun run = run_tree({"-n", "4", "--kind", "dis", "--newick", "--branch", c.branch});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scratch.read("tree.nwk"), c.newick);
    EXPECT_EQ(run.err, "");
  }
}

struct SelfCase {
  const char* matrix;
  std::vector<std::string> args;
  const char* newick;
  const char* err;
};

// Similarities 0.75 (1-2) and 0.375 (1-2 with 3) stand at C minus the value.
const SelfCase self_cases[] = {
    {"1 0.75 0.25\n0.75 1 0.5\n0.25 0.5 1\n", {"--kind", "sim"}, "((1:0.125,2:0.125):0.1875,3:0.3125);\n",
     "upgma-tree: similarity data: heights are 1 - similarity\n"},
    {"1 0.75 0.25\n0.75 1 0.5\n0.25 0.5 1\n", {"--kind", "sim", "--self", "2"},
     "((1:0.625,2:0.625):0.1875,3:0.8125);\n", "upgma-tree: similarity data: heights are 2 - similarity\n"},
    // A similarity above 1 becomes the self-similarity.
    {"4 3 1\n3 4 2\n1 2 4\n", {"--kind", "sim"}, "((1:0,2:0):0.75,3:0.75);\n",
     "upgma-tree: similarity data: heights are 3 - similarity\n"},
    {"0 3 1\n3 0 2\n1 2 0\n", {"--kind", "dis", "--self", "2"}, "((1:0.5,3:0.5):0.75,2:1.25);\n",
     "upgma-tree: warning: --self is for similarity data; ignored\n"},
};

TEST(TreeNewick, SimilaritiesStandAtTheSelfSimilarityLessTheirValue) {
  for (const SelfCase& c : self_cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", c.matrix);
    std::vector<std::string> args = {"-n", "3", "--newick"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TreeRun run = run_tree(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scratch.read("tree.nwk"), c.newick);
    EXPECT_EQ(run.err, c.err);
  }
}

class TreeNewickExamples : public testing::TestWithParam<const char*> {};

// The leaves in upgma's leaf order, and between any two leaves a path as
// long as the merge value that first joins them in upgma's run.
TEST_P(TreeNewickExamples, ParseBackToTheTreeOfUpgmasRun) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, GetParam());
  TreeRun run = run_tree({"-l", "labels.txt", "--newick"});
  ASSERT_EQ(run.status, 0) << run.err;

  std::unique_ptr<NewickNode> root = StrictNewickReader(scratch.read("tree.nwk")).read();
  const std::vector<std::string> labels = numbered_labels(scratch.read("labels.txt"));
  const std::vector<int> order = sorted_leaf_order(scratch.read("SORTED.DAT"));
  std::vector<const NewickNode*> leaves;
  collect_leaves(*root, leaves);
  ASSERT_EQ(leaves.size(), order.size());
  for (std::size_t p = 0; p < order.size(); ++p) EXPECT_EQ(leaves[p]->label, labels[order[p]]) << "position " << p + 1;

  // Heights of the nodes are the merge values, up to F8.3 in CLUM.DAT and
  // the float rounding of the lengths.
  const std::vector<MergeRecord> records = merge_records(scratch.read("CLUM.DAT"));
  const bool similarity = holds_similarities(scratch.read("CLUM.DAT"));
  std::vector<double> expected;
  for (const MergeRecord& record : records) expected.push_back(similarity ? 1.0 - record.value : record.value);
  std::vector<double> heights = node_heights(*root, 2.0);
  std::sort(expected.begin(), expected.end());
  std::sort(heights.begin(), heights.end());
  ASSERT_EQ(heights.size(), expected.size());
  for (std::size_t k = 0; k < heights.size(); ++k) EXPECT_NEAR(heights[k], expected[k], 6e-4);

  // Every leaf is as far from the root, to the last digits: the tree is
  // ultrametric.
  std::map<std::string, double> distance;
  distances_to_root(*root, 0.0, distance);
  for (const auto& [label, d] : distance) {
    EXPECT_NEAR(d, distance.begin()->second, 1e-12 * distance.begin()->second) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Tree, TreeNewickExamples, testing::ValuesIn(example_names));

// The largest relative difference, over every node, between the length of
// the path from the root down to it, summed in double as a reader sums it,
// and the root's height less the node's (halved for half lengths).
class DepthCheck {
 public:
  DepthCheck(const core::MergeTree& tree, const core::HeightScale& scale, double per_height)
      : tree_(tree), scale_(scale), per_height_(per_height), root_height_(scale.height(tree, tree.root())) {}

  double worst(const NewickNode& root) {
    visit(root, tree_.root(), 0.0);
    return worst_;
  }

 private:
  void visit(const NewickNode& node, int tree_node, double depth) {
    const double expected = (root_height_ - scale_.height(tree_, tree_node)) / per_height_;
    worst_ = std::max(worst_, std::fabs(depth - expected) / (root_height_ / per_height_));
    if (node.is_leaf()) {
      EXPECT_EQ(node.label, std::to_string(tree_node));
      return;
    }
    visit(*node.left, tree_.left(tree_node), depth + node.left->length);
    visit(*node.right, tree_.right(tree_node), depth + node.right->length);
  }

  const core::MergeTree& tree_;
  const core::HeightScale& scale_;
  double per_height_;
  double root_height_;
  double worst_ = 0.0;
};

struct DepthCase {
  std::string what;
  core::ProximityMatrix matrix;
  core::DataKind kind;
};

std::vector<DepthCase> depth_cases() {
  std::vector<DepthCase> cases;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    cases.push_back({"random " + std::to_string(seed), random_matrix(20 + 30 * seed, seed), core::DataKind::dissimilarity});
  }
  // As similarities the same values join in another order, the heights
  // being 1000 less the value.
  cases.push_back({"random similarities", random_matrix(120, 7), core::DataKind::similarity});
  cases.push_back({"a chain of 999 merges", chain_matrix(1000), core::DataKind::dissimilarity});
  // Values over 24 decades, where the differences of heights are rounded.
  core::ProximityMatrix spread(300);
  std::mt19937 random(99);
  std::uniform_real_distribution<double> exponent(-12.0, 12.0);
  for (std::size_t r = 1; r <= spread.count(); ++r) {
    for (std::size_t c = r + 1; c <= spread.count(); ++c) {
      spread.at(r, c) = spread.at(c, r) = static_cast<float>(std::pow(10.0, exponent(random)));
    }
  }
  cases.push_back({"values over 24 decades", std::move(spread), core::DataKind::dissimilarity});
  return cases;
}

// Lengths that read back to the doubles they were made from: the sums from
// the root reach every node at its height, so every leaf at the root's.
TEST(TreeNewick, PathsFromTheRootMeetTheHeightsToTwelveDigits) {
  for (DepthCase& c : depth_cases()) {
    SCOPED_TRACE(c.what);
    const core::HeightScale scale = core::height_scale_for(c.kind, c.matrix, std::nullopt);
    core::MergeRun run = core::run_merge_loop(c.matrix, c.kind, core::Limits::none);
    const int count = static_cast<int>(c.matrix.count());
    const core::MergeTree tree(count, std::move(run.steps));
    for (const auto& [branch, per_height] : {std::pair{core::Branch::half, 2.0}, std::pair{core::Branch::full, 1.0}}) {
      const std::string text = core::newick_text(tree, scale, core::thing_numbers(count), branch);
      const std::unique_ptr<NewickNode> root = StrictNewickReader(text).read();
      EXPECT_LE(DepthCheck(tree, scale, per_height).worst(*root), 1e-12);
    }
  }
}

// ape reads the trees as trees to scale: ultrametric with its default
// tolerance, and made into an hclust object.
TEST(TreeNewick, ApeTakesTheTreesAsUltrametric) {
  NEEDS_TOOL(tools::r_has_package("ape"), "Rscript with ape (Debian r-cran-ape)");
  harness::ScratchFolder scratch;
  std::vector<std::string> files;
  for (const char* example : example_names) {
    prepare_example(scratch, example);
    ASSERT_EQ(run_tree({"-l", "labels.txt", "--newick", "-o", example}).status, 0);
    files.push_back(std::string(example) + ".nwk");
  }
  int k = 0;
  for (DepthCase& c : depth_cases()) {
    scratch.write("matrix.dat", matrix_text(c.matrix));
    const std::string name = "case" + std::to_string(++k);
    TreeRun run = run_tree({"matrix.dat", "--kind", c.kind == core::DataKind::similarity ? "sim" : "dis", "--newick",
                            "-o", name});
    ASSERT_EQ(run.status, 0) << run.err;
    files.push_back(name + ".nwk");
  }
  std::string script =
      "suppressMessages(library(ape))\n"
      "for (f in commandArgs(TRUE)) {\n"
      "  t <- read.tree(f)\n"
      "  if (!is.ultrametric(t)) stop(f, ': not ultrametric')\n"
      "  h <- as.hclust(t)\n"
      "  if (length(h$height) != Ntip(t) - 1) stop(f, ': ', length(h$height), ' merges')\n"
      "  cat(f, 'ok\\n')\n"
      "}\n";
  scratch.write("check.R", script);
  std::string arguments;
  for (const std::string& file : files) arguments += " " + file;
  const harness::RunResult run = harness::run_command(scratch.path(), "Rscript check.R" + arguments);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(lines_of(run.console).size(), files.size()) << run.console << run.errors;
}

TEST(TreeNewick, FullLengthsAreTwiceTheHalfOnes) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "UScitiesD");
  ASSERT_EQ(run_tree({"--newick", "-o", "half"}).status, 0);
  ASSERT_EQ(run_tree({"--newick", "-o", "full", "--branch", "full"}).status, 0);
  std::vector<double> half = node_heights(*StrictNewickReader(scratch.read("half.nwk")).read(), 2.0);
  std::vector<double> full = node_heights(*StrictNewickReader(scratch.read("full.nwk")).read(), 1.0);
  ASSERT_EQ(half.size(), full.size());
  for (std::size_t k = 0; k < half.size(); ++k) EXPECT_NEAR(half[k], full[k], 1e-3);
}

struct LabelCase {
  const char* label;
  const char* written;
};
// Quotes only where the grammar needs them: Newick readers differ on what
// they do with quotes, and agree on bare labels.
constexpr LabelCase label_cases[] = {
    {"Athens", "Athens"},
    {"Hook of Holland", "'Hook of Holland'"},
    {"Washington.DC", "Washington.DC"},
    {"Homo_sapiens", "Homo_sapiens"},
    {"ratio:2", "'ratio:2'"},
    {"a, b", "'a, b'"},
    {"(inner)", "'(inner)'"},
    {"it's", "'it''s'"},
    {"[note]", "'[note]'"},
    {"semi;colon", "'semi;colon'"},
    {"Zürich", "Zürich"},
    {"123", "123"},
    {"", "''"},
};

TEST(TreeNewick, LabelsAreBareUnlessTheGrammarNeedsQuotes) {
  for (const LabelCase& c : label_cases) EXPECT_EQ(core::newick_label(c.label), c.written) << c.label;
}

// Every label of the table that a labels file can hold (not the empty one)
// survives the trip through a file and a strict reader, each at the
// position of its thing.
TEST(TreeNewick, EveryLabelSurvivesARoundTrip) {
  harness::ScratchFolder scratch;
  std::vector<std::string> table;
  for (const LabelCase& c : label_cases) {
    if (*c.label != '\0') table.push_back(c.label);
  }
  const int n = static_cast<int>(table.size());
  std::string matrix, labels;
  for (int r = 1; r <= n; ++r) {
    for (int c = 1; c <= n; ++c) matrix += std::to_string(r == c ? 0 : r * r + c * c + 3 * r * c) + " ";
    matrix += "\n";
    labels += table[r - 1] + "\n";
  }
  scratch.write("MATRIX.DAT", matrix);
  scratch.write("labels.txt", labels);
  const std::vector<std::string> args = {"-n", std::to_string(n), "--kind", "dis", "--newick"};
  ASSERT_EQ(run_tree(args).status, 0);
  std::vector<const NewickNode*> numbered;
  auto numbered_root = StrictNewickReader(scratch.read("tree.nwk")).read();
  collect_leaves(*numbered_root, numbered);

  std::vector<std::string> labelled_args = args;
  labelled_args.insert(labelled_args.end(), {"-l", "labels.txt"});
  TreeRun run = run_tree(labelled_args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<const NewickNode*> labelled;
  auto labelled_root = StrictNewickReader(scratch.read("tree.nwk")).read();
  collect_leaves(*labelled_root, labelled);
  ASSERT_EQ(labelled.size(), static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    const int thing = std::stoi(numbered[p]->label);
    EXPECT_EQ(labelled[p]->label, table[thing - 1]);
  }
}

}  // namespace
