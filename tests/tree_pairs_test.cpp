// upgma-tree on pairs files: bad files and their messages, the certain
// height, OTU lists, labels that name things in no pair, and mothur's
// OTUs below the certain height.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/tools.h"
#include "tree_support.h"

namespace {

using tree_test::run_tree;
namespace fs = std::filesystem;

struct BadPairsCase {
  const char* name;
  const char* pairs;
  const char* message;  // after "upgma-tree: "
};

const BadPairsCase bad_pairs_cases[] = {
    {"two fields", "a b 0.1\na b\n", "p.dist:2: a line of a pairs file holds two names and a value, this one 2 fields"},
    {"four fields", "a b 0.1 0.2\n", "p.dist:1: a line of a pairs file holds two names and a value, this one 4 fields"},
    {"a word for a value", "a b 0.1\na c\tzero\n", "p.dist:2:5: 'zero' is not a finite number"},
    {"a number with a tail", "a b 0.1x\n", "p.dist:1:5: '0.1x' is not a finite number"},
    {"not a number", "a b nan\n", "p.dist:1:5: 'nan' is not a finite number"},
    {"infinity", "a b inf\n", "p.dist:1:5: 'inf' is not a finite number"},
    {"two signs", "a b +-0.1\n", "p.dist:1:5: '+-0.1' is not a finite number"},
    // The place after empty lines, and the pair given the other way round.
    {"a pair twice with two values", "a b 0.1\n\n\nc d 0.2\nb a 0.3\n",
     "p.dist:5: a pair given again with another value than on line 1"},
    {"a pair twice beyond the cutoff", "a b 0.1\nc d 0.9\nd c 0.8\n",
     "p.dist:3: a pair given again with another value than on line 2"},
    {"one thing", "a a 0.0\n", "p.dist: a tree needs two things, the pairs name 1"},
    // Names are labels of the tree, refused as a labels file refuses them,
    // and bytes that are no text shown escaped, as every reader shows them.
    {"an escape in a name", "a b 0.1\nb c\x1b[2J 0.2\n", "p.dist:2: the label of thing 3, 'c\\x1B[2J', holds a control character"},
    {"a name that is not UTF-8", "a \xff 0.1\n", "p.dist:1: the label of thing 2, '\\xFF', is not UTF-8 text"},
    {"an escape in a value", "a b 0.1\x1b\n", "p.dist:1:5: '0.1\\x1B' is not a finite number"},
    {"no pairs", "\n\n", "p.dist: a tree needs two things, the pairs name 0"},
    {"an empty file", "", "p.dist: a tree needs two things, the pairs name 0"},
};

void PrintTo(const BadPairsCase& c, std::ostream* out) { *out << c.name; }

class BadPairsFile : public ::testing::TestWithParam<BadPairsCase> {};

TEST_P(BadPairsFile, IsRefusedWithItsPlace) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", GetParam().pairs);
  const tree_test::TreeRun run = run_tree({"--format", "pairs", "--cutoff", "0.5", "p.dist"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("upgma-tree: ") + GetParam().message + "\n");
  EXPECT_FALSE(scratch.exists("tree.nwk"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPairsFile, ::testing::ValuesIn(bad_pairs_cases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST(PairsCommandLine, RefusesWhatAPairsFileCannotGive) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a b 0.1\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--format", "pairs", "p.dist"}, "--format pairs needs --cutoff: the value of every pair left out"},
      {{"--format", "pairs", "--cutoff", "0.5", "--cophenetic", "p.dist"},
       "--cophenetic and --ties need the whole matrix, which a pairs file does not hold"},
      {{"--cutoff", "0.5", "p.dist"}, "--cutoff and --certain are for --format pairs"},
      {{"--format", "pairs", "--cutoff", "0.5", "--precision", "float", "p.dist"},
       "--precision takes single or double, not 'float'"},
      // A float would be infinite; a double holds it.
      {{"--format", "pairs", "--cutoff", "1e39", "--precision", "single", "p.dist"},
       "--cutoff 1e+39 is beyond single precision, in which the pairs are clustered: give --precision double"},
  };
  for (const auto& [arguments, message] : cases) {
    const tree_test::TreeRun run = run_tree(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "upgma-tree: " + message);
  }
  const tree_test::TreeRun wide = run_tree({"--format", "pairs", "--cutoff", "1e39", "--merges", "-", "p.dist"});
  EXPECT_EQ(wide.status, 0) << wide.err;
  EXPECT_EQ(wide.out, "1 2 2 0.1\n");
}

// Values that part only beyond a float's digits: in single precision a-b
// and b-c tie and the tie rule joins b and c first, in double a and b come
// first (for similarities, whose largest value also sets the similarity of
// a thing to itself, the same). In each precision every output of a run on
// the pairs is that of the dense run on the matrix they describe, each
// pair absent at the cutoff: a-d and b-d here.
TEST(PairsPrecision, EachGivesTheOutputsOfTheDenseRunOnTheFilledMatrix) {
  struct Case {
    const char* kind;
    const char* cutoff;
    const char* pairs;
    const char* matrix;  // csv, the names above and beside
    const char* height;  // of --lists and --height
    const char* first_merge[2];  // in single and double precision
    const char* list_line[2];
  };
  const Case cases[] = {
      {"dis", "5", "a b 1.00000000001\nb c 1.00000000002\na c 3\nc d 2.00000000003\n",
       ",a,b,c,d\na,0,1.00000000001,3,5\nb,1.00000000001,0,1.00000000002,5\n"
       "c,3,1.00000000002,0,2.00000000003\nd,5,5,2.00000000003,0\n",
       "1.000000000015", {"2 3 2 1", "1 2 2 1.00000000001"},
       {"1.000000000015\t3\tb,c\ta\td", "1.000000000015\t3\ta,b\tc\td"}},
      {"sim", "0.5", "a b 2.00000000002\nb c 2.00000000001\na c 1.5\nc d 1.8\n",
       ",a,b,c,d\na,0,2.00000000002,1.5,0.5\nb,2.00000000002,0,2.00000000001,0.5\n"
       "c,1.5,2.00000000001,0,1.8\nd,0.5,0.5,1.8,0\n",
       "2.000000000015", {"2 3 2 2", "1 2 2 2.00000000002"},
       {"2.000000000015\t3\tb,c\ta\td", "2.000000000015\t3\ta,b\tc\td"}},
  };
  for (const Case& c : cases) {
    for (const int in_double : {0, 1}) {
      const std::string precision = in_double ? "double" : "single";
      SCOPED_TRACE(std::string(c.kind) + " in " + precision);
      const harness::ScratchFolder scratch;
      scratch.write("p.dist", c.pairs);
      scratch.write("m.csv", c.matrix);
      auto outputs = [&](std::vector<std::string> arguments, const std::string& prefix) {
        arguments.insert(arguments.end(), {"--kind", c.kind, "--precision", precision, "--newick", "--height",
                                           c.height, "--lists", c.height, "-o", prefix, "--merges",
                                           prefix + ".merges", "--linkage", prefix + ".z"});
        const tree_test::TreeRun run = run_tree(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        return run;
      };
      outputs({"m.csv"}, "dense");
      const tree_test::TreeRun pairs =
          outputs({"--format", "pairs", "--cutoff", c.cutoff, "p.dist"}, "pairs");
      for (const char* output : {".nwk", ".merges", ".z", ".groups.tsv", ".list"}) {
        EXPECT_EQ(scratch.read(std::string("pairs") + output), scratch.read(std::string("dense") + output)) << output;
      }
      const std::vector<std::string> merges = tree_test::lines_of(scratch.read("pairs.merges"));
      EXPECT_EQ(merges.at(0), c.first_merge[in_double]);
      EXPECT_EQ(tree_test::lines_of(scratch.read("pairs.list")).at(1), c.list_line[in_double]);
      // Similarities tell how their heights are made, from pairs as from a matrix.
      EXPECT_EQ(pairs.err.find("upgma-tree: similarity data: heights are ") != std::string::npos,
                std::string(c.kind) == "sim")
          << pairs.err;
      // The certain height is the last merge's value, as the merges give it.
      EXPECT_NE(pairs.err.find("certain height: " + merges.back().substr(merges.back().rfind(' ') + 1) +
                               " (merge 3 of 3)"),
                std::string::npos)
          << pairs.err;
    }
  }
}

// In single precision a decimal within a hair of the middle of two floats
// becomes the nearest double, which is that middle, and then the even
// float of the two, as the csv reader makes it: a-b rounds down to 1 (straight to a float it
// would round up), b-c up to 1.0000002 (straight: down). Rounded straight
// to floats the two pairs would tie, and b and c would be joined first.
TEST(PairsPrecision, ADecimalNearTheMiddleOfTwoFloatsGivesTheCellOfItsCsvTwin) {
  const harness::ScratchFolder scratch;
  const std::string down = "1.0000000596046447753906250001", up = "1.0000001788139343261718749999";
  scratch.write("p.dist", "a b " + down + "\nb c " + up + "\n");
  scratch.write("m.csv", ",a,b,c\na,0," + down + ",5\nb," + down + ",0," + up + "\nc,5," + up + ",0\n");
  const tree_test::TreeRun pairs = run_tree({"--format", "pairs", "--cutoff", "5", "--precision", "single", "--merges", "-", "p.dist"});
  const tree_test::TreeRun dense = run_tree({"--kind", "dis", "--precision", "single", "--merges", "-", "m.csv"});
  ASSERT_EQ(pairs.status, 0) << pairs.err;
  ASSERT_EQ(dense.status, 0) << dense.err;
  EXPECT_EQ(tree_test::lines_of(pairs.out).at(0), "1 2 2 1");
  EXPECT_EQ(pairs.out, dense.out);
}

// "-" is standard input, as for every other format, and a value below the
// smallest double reads as the 0 it rounds to, as the csv readers read it.
TEST(PairsInput, StandardInputAndAValueBelowEveryDouble) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a b 0.1\nb c 1e-400\na c -1e-999\n");
  scratch.write("zero.dist", "a b 0.1\nb c 0\na c 0\n");
  const std::string options = "--format pairs --cutoff 1 --merges - ";
  const harness::RunResult run =
      harness::run_command(scratch.path(), "'" UPGMA_TREE_BINARY "' " + options + "-", scratch.read("p.dist"));
  const tree_test::TreeRun piped{run.status, run.console, run.errors};
  const tree_test::TreeRun zero = tree_test::run_tree_binary(scratch.path(), options + "zero.dist");
  ASSERT_EQ(piped.status, 0) << piped.err;
  ASSERT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(piped.out, "2 3 2 0\n1 2 3 0.05\n");
  EXPECT_EQ(piped.out, zero.out);
}

// The labels name many more things than the one pair: the loop states its
// need, which grows with the things, and a need beyond half of what the
// address space may hold (here in double precision, the default for pairs)
// is refused before it is asked for, with the
// count, the bytes and what to do; a run within it goes on.
TEST(PairsMemory, ANeedBeyondTheMemoryIsRefusedBeforeItIsTaken) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a limit on the address space";
#endif
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "t1 t2 0.5\n");
  std::string labels;
  for (int t = 1; t <= 4'000'000; ++t) labels += "t" + std::to_string(t) + "\n";
  scratch.write("labels.txt", labels);
  scratch.write("few.txt", "t1\nt2\nt3\n");
  const std::string limited = "ulimit -v 600000 && '" UPGMA_TREE_BINARY "' --format pairs --cutoff 1 --merges /dev/null ";
  const harness::RunResult refused = harness::run_command(scratch.path(), limited + "-l labels.txt p.dist");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors,
            "upgma-tree: p.dist: 4000000 things and 1 pair need 656000080 bytes for their merges, more than 307200000 "
            "bytes, half of the memory this process can have: number only the things that the pairs name, or run "
            "where more memory is free\n");
  const harness::RunResult ran = harness::run_command(scratch.path(), limited + "-l few.txt p.dist");
  EXPECT_EQ(ran.status, 0) << ran.errors;
}

// Things c and d: c in one pair, d in none but named by the labels file.
TEST(PairsLists, GroupsAtEachHeightWithThingsInNoPair) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a b 0.1\r\nc\tb  0.2\n");
  scratch.write("labels.txt", "a\nb\nc\nd\n");
  const tree_test::TreeRun run = run_tree(
      {"--format", "pairs", "--cutoff", "0.5", "-l", "labels.txt", "--lists", "0.05,0.1,0.3,0.5", "p.dist"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(scratch.read("tree.list"),
            "label\tnumOtus\tOtu1\tOtu2\tOtu3\tOtu4\n"
            "0.05\t4\ta\tb\tc\td\n"
            "0.1\t3\ta,b\tc\td\n"
            "0.3\t3\ta,b\tc\td\n"
            "0.5\t1\ta,b,c,d\n");
  // Merge 2 joins {a, b} with c, of which a-c was left out.
  EXPECT_NE(run.err.find("upgma-tree: certain height: 0.35 (merge 2 of 3)"), std::string::npos) << run.err;
}

TEST(PairsLists, ANameThatIsNotInTheLabelsFileIsRefusedWithItsLine) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a b 0.1\n\nb z 0.2\n");
  scratch.write("labels.txt", "a\nb\n");
  const tree_test::TreeRun run = run_tree({"--format", "pairs", "--cutoff", "0.5", "-l", "labels.txt", "p.dist"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "upgma-tree: p.dist:3: 'z' is not in the labels file\n");
}

TEST(PairsCertain, TheMergesStopAndHeightsAboveAreRefused) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a b 0.1\nc d 0.2\na c 0.3\n");
  tree_test::TreeRun run =
      run_tree({"--format", "pairs", "--cutoff", "0.5", "--certain", "--merges", "m.txt", "p.dist"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(scratch.read("m.txt"), "1 2 2 0.1\n3 4 2 0.2\n");
  // Merge 3 joins {a, b} and {c, d} at (0.3 + 3 * 0.5) / 4: only a-c was given.
  run = run_tree({"--format", "pairs", "--cutoff", "0.5", "--certain", "--lists", "0.1,0.45", "p.dist"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.substr(run.err.find("upgma-tree: the list")),
            "upgma-tree: the list height 0.45 lies at or above the certain height, 0.45 (--certain)\n");
}

// --certain bounds what is read off the tree, in every output: the merges
// stop before the certain merge and every cut or list at or above it is
// refused, while the outputs that are the tree (Newick, the picture, the
// page, SciPy's linkage, which needs all N - 1 merges) hold it whole, as
// without --certain.
TEST(PairsCertain, EveryOutputIsBoundAsTheManualSays) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a b 0.1\nc d 0.2\na c 0.3\n");
  const std::vector<std::string> trees = {"--newick", "--svg", "--html", "--linkage", "z.txt", "--merges", "m.txt"};
  auto run_with = [&](const std::string& prefix, std::vector<std::string> more) {
    std::vector<std::string> arguments = {"--format", "pairs", "--cutoff", "0.5", "-o", prefix, "p.dist"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run_tree(arguments);
  };
  std::vector<std::string> certain = trees;
  certain.push_back("--certain");
  for (std::string& argument : certain) {
    if (argument == "z.txt" || argument == "m.txt") argument = "certain-" + argument;
  }
  const tree_test::TreeRun whole = run_with("whole", trees);
  const tree_test::TreeRun bounded = run_with("bounded", certain);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(bounded.status, 0) << bounded.err;
  for (const char* extension : {".nwk", ".svg", ".html"}) {
    EXPECT_EQ(scratch.read(std::string("bounded") + extension), scratch.read(std::string("whole") + extension))
        << extension;
  }
  EXPECT_EQ(scratch.read("certain-z.txt"), scratch.read("z.txt"));
  EXPECT_EQ(scratch.read("m.txt"), "1 2 2 0.1\n3 4 2 0.2\n1 3 4 0.45\n");
  EXPECT_EQ(scratch.read("certain-m.txt"), "1 2 2 0.1\n3 4 2 0.2\n");
  // The cuts: below the certain height taken, at it refused.
  const struct {
    std::vector<std::string> cut;
    const char* refusal;  // none: the cut is made
  } cuts[] = {
      {{"-k", "2"}, nullptr},
      {{"-k", "1"}, "upgma-tree: the cut into 1 groups lies at or above the certain height, 0.45 (--certain)\n"},
      {{"--height", "0.3"}, nullptr},
      {{"--height", "0.45"}, "upgma-tree: --height 0.45 lies at or above the certain height, 0.45 (--certain)\n"},
      {{"--lists", "0.1,0.3"}, nullptr},
      {{"--lists", "0.1,0.45"}, "upgma-tree: the list height 0.45 lies at or above the certain height, 0.45 (--certain)\n"},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.cut.back());
    std::vector<std::string> arguments = c.cut;
    arguments.push_back("--certain");
    const tree_test::TreeRun run = run_with("cut", arguments);
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.substr(run.err.rfind("upgma-tree: ")), c.refusal);
    }
  }
}

// The warnings of a cut are those of the run, whatever file the values
// come in: tied values give the same warning from a matrix and from its
// pairs.
TEST(PairsAndMatrix, TheSameTiedValuesWarnOfTheSameTie) {
  const harness::ScratchFolder scratch;
  scratch.write("m.dat", "0 1 5 5\n1 0 5 5\n5 5 0 1\n5 5 1 0\n");
  scratch.write("m.csv", ",a,b,c,d\na,0,1,5,5\nb,1,0,5,5\nc,5,5,0,1\nd,5,5,1,0\n");
  scratch.write("p.dist", "a b 1\nc d 1\na c 5\na d 5\nb c 5\nb d 5\n");
  const std::string tie =
      "upgma-tree: warning: the cut falls on a tie: merges 1 and 2 both join at 1, so another order of the tied "
      "merges gives other 3 groups\n";
  // Under either tie rule: the two pairs are groups of their own.
  for (const char* rule : {"last", "group"}) {
    const std::vector<std::vector<std::string>> inputs = {
        {"--kind", "dis", "m.dat"}, {"--kind", "dis", "m.csv"}, {"--format", "pairs", "--cutoff", "9", "p.dist"}};
    for (std::vector<std::string> arguments : inputs) {
      SCOPED_TRACE(std::string(rule) + " " + arguments.back());
      arguments.insert(arguments.end(), {"--tie-rule", rule, "-k", "3"});
      const tree_test::TreeRun run = run_tree(arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find(tie), std::string::npos) << run.err;
    }
  }
}

bool all_printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\n' || (c >= ' ' && c <= '~'); });
}

// A name that is no label of a tree is refused from a matrix as from
// pairs in the same words, naming the thing and showing its bytes escaped.
TEST(PairsAndMatrix, TheSameBadNameIsRefusedInTheSameWordsAndShownEscaped) {
  const struct {
    const char* name;
    const char* refusal;
  } cases[] = {
      {"c\x1b[2J", "the label of thing 3, 'c\\x1B[2J', holds a control character"},
      {"c\x7f", "the label of thing 3, 'c\\x7F', holds a control character"},
      {"c\xff", "the label of thing 3, 'c\\xFF', is not UTF-8 text"},
      {"c\xc3(", "the label of thing 3, 'c\\xC3(', is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const harness::ScratchFolder scratch;
    const std::string name = c.name;
    scratch.write("m.csv", ",a,b," + name + "\na,0,1,3\nb,1,0,2\n" + name + ",3,2,0\n");
    scratch.write("p.dist", "a b 1\nb " + name + " 2\na " + name + " 3\n");
    const tree_test::TreeRun matrix = run_tree({"--kind", "dis", "m.csv"});
    const tree_test::TreeRun pairs = run_tree({"--format", "pairs", "--cutoff", "9", "--kind", "dis", "p.dist"});
    EXPECT_EQ(matrix.status, 1);
    EXPECT_EQ(pairs.status, 1);
    EXPECT_NE(matrix.err.find(c.refusal), std::string::npos) << matrix.err;
    EXPECT_NE(pairs.err.find(std::string("p.dist:2: ") + c.refusal), std::string::npos) << pairs.err;
    EXPECT_TRUE(all_printable(matrix.err)) << matrix.err;
    EXPECT_TRUE(all_printable(pairs.err)) << pairs.err;
  }
}

// A comma in a name would make the lists of --lists ambiguous ("a,b" and
// "c" would read back as three things): refused there, whether the name
// comes from the pairs, a labels file or a matrix, and taken elsewhere.
TEST(PairsLists, ANameWithACommaIsRefusedForLists) {
  const harness::ScratchFolder scratch;
  scratch.write("p.dist", "a,b c 0.1\n");
  scratch.write("q.dist", "x y,z 0.1\n");
  scratch.write("labels.txt", "x\ny,z\n");
  scratch.write("m.csv", ",\"a,b\",c\n\"a,b\",0,0.1\nc,0.1,0\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--format", "pairs", "--cutoff", "0.5", "p.dist"}, "upgma-tree: p.dist: the name 'a,b' holds a comma"},
      {{"--format", "pairs", "--cutoff", "0.5", "-l", "labels.txt", "q.dist"},
       "upgma-tree: labels.txt: the name 'y,z' holds a comma"},
      {{"--kind", "dis", "m.csv"}, "upgma-tree: m.csv: the name 'a,b' holds a comma"},
  };
  for (auto [arguments, message] : cases) {
    arguments.insert(arguments.end(), {"--lists", "0.2"});
    tree_test::TreeRun run = run_tree(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
  const tree_test::TreeRun run = run_tree({"--format", "pairs", "--cutoff", "0.5", "--newick", "p.dist"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(scratch.exists("tree.list"));
}

// Each OTU line of a list file as a set of groups, by its label.
std::map<std::string, std::set<std::set<std::string>>> groups_by_label(const std::string& text) {
  std::map<std::string, std::set<std::set<std::string>>> lists;
  for (const std::string& line : tree_test::lines_of(text)) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() < 2 || fields[0] == "label") continue;
    std::set<std::set<std::string>>& groups = lists[fields[0]];
    for (std::size_t f = 2; f < fields.size(); ++f) {
      std::set<std::string> group;
      std::stringstream members(fields[f]);
      for (std::string member; std::getline(members, member, ',');) group.insert(member);
      groups.insert(group);
    }
  }
  return lists;
}

// mothur's average neighbour on the same file, its precision the file's
// three decimals: the same OTUs at its heights below our certain height.
// The values are distinct, so that no tie rule comes into it.
TEST(PairsAgainstMothur, SameOtusBelowTheCertainHeight) {
  NEEDS_TOOL(tools::command_exists("mothur"), "mothur (Debian package mothur)");
  const harness::ScratchFolder scratch;
  std::mt19937 random(25);
  std::vector<int> values(900);
  for (std::size_t v = 0; v < values.size(); ++v) values[v] = static_cast<int>(v) + 1;
  std::shuffle(values.begin(), values.end(), random);
  std::string pairs, names, labels;
  std::size_t next = 0;
  std::bernoulli_distribution given(0.3);
  for (int a = 1; a <= 40; ++a) {
    names += "t" + std::to_string(a) + "\tt" + std::to_string(a) + "\n";
    labels += "t" + std::to_string(a) + "\n";
    for (int b = a + 1; b <= 40 && next < values.size(); ++b) {
      if (!given(random)) continue;
      char value[16];
      std::snprintf(value, sizeof value, "%.3f", values[next++] / 1000.0);
      pairs += "t" + std::to_string(a) + " t" + std::to_string(b) + " " + value + "\n";
    }
  }
  scratch.write("p.dist", pairs);
  scratch.write("p.names", names);
  scratch.write("labels.txt", labels);
  const harness::RunResult theirs = harness::run_command(
      scratch.path(), "mothur '#cluster(column=p.dist, name=p.names, method=average, cutoff=0.9, precision=1000)' "
                      ">/dev/null 2>&1; cat p.an.list");
  ASSERT_EQ(theirs.status, 0) << theirs.errors;
  const auto their_lists = groups_by_label(theirs.console);
  // Our lists at mothur's heights (the values of its merges) below our
  // certain height.
  const tree_test::TreeRun first = run_tree({"--format", "pairs", "--cutoff", "0.9", "-l", "labels.txt", "p.dist"});
  ASSERT_EQ(first.status, 0) << first.err;
  const float certain = std::stof(first.err.substr(first.err.find("certain height: ") + 16));
  std::string heights;
  for (const auto& [label, groups] : their_lists) {
    if (label != "unique" && std::stof(label) < certain) heights += (heights.empty() ? "" : ",") + label;
  }
  ASSERT_GE(std::count(heights.begin(), heights.end(), ','), 3) << "mothur: " << theirs.console << first.err;
  const tree_test::TreeRun ours = run_tree(
      {"--format", "pairs", "--cutoff", "0.9", "-l", "labels.txt", "--certain", "--lists", heights, "p.dist"});
  ASSERT_EQ(ours.status, 0) << ours.err;
  const auto our_lists = groups_by_label(scratch.read("tree.list"));
  ASSERT_FALSE(our_lists.empty());
  for (const auto& [label, groups] : our_lists) {
    SCOPED_TRACE(label);
    EXPECT_EQ(groups, their_lists.at(label));
  }
}

// What the guide shows after `command`, up to its next command or the end
// of the block.
std::string shown_after(const std::string& guide, const std::string& command) {
  const std::size_t at = guide.find(command);
  if (at == std::string::npos) return "(no " + command + " in the guide)";
  const std::size_t begin = at + command.size();
  std::size_t end = begin;
  while (end < guide.size() && guide.compare(end, 2, "$ ") != 0 && guide.compare(end, 3, "```") != 0) {
    end = guide.find('\n', end) + 1;
  }
  return guide.substr(begin, end - begin);
}

// The guide's example of OTU lists, on the files examples/otus ships: the
// pairs it shows, and the tree.list that the command it shows writes.
TEST(PairsGuide, TheShippedExampleWritesTheListsTheGuideShows) {
  const std::string guide = harness::read_file(fs::path(UPGMA_SOURCE_DIR) / "docs" / "upgma-tree.md");
  const fs::path folder = tree_test::examples_folder / "otus";
  EXPECT_EQ(harness::read_file(folder / "seqs.dist"), shown_after(guide, "$ cat seqs.dist\n"));
  const harness::ScratchFolder scratch;
  for (const char* name : {"seqs.dist", "names.txt"}) scratch.write(name, harness::read_file(folder / name));
  const tree_test::TreeRun run =
      run_tree({"--format", "pairs", "--cutoff", "0.05", "-l", "names.txt", "--lists", "0.01,0.03", "seqs.dist"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, shown_after(guide, "-l names.txt --lists 0.01,0.03 seqs.dist\n"));
  EXPECT_EQ(scratch.read("tree.list"), shown_after(guide, "$ cat tree.list\n"));
}

}  // namespace
