// The command-line face of upgma-tree: the outputs chosen by option, help
// and version, refusals with their exit statuses and messages, nothing
// left half written, and the check against the merge records of CLUM.DAT.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tree_support.h"
#include "support/tools.h"
#include "support/cpu_sets.h"

namespace {

using namespace tree_test;

// What a run writes when no output is named: not the N x N cophenetic
// matrix, which nobody asked for.
const std::vector<std::string> default_outputs = {"tree.nwk", "tree.svg"};

// Names are relative to the folder, and subfolders are entries too, so a stray empty folder
// changes the set just as a stray file does.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).string());
  }
  return names;
}

// In the folder of a run, labels are all it needs to write the tree and
// the picture and print the cophenetic correlation.
TEST(TreeCli, InTheFolderOfARunWritesTheDefaultOutputs) {
  for (const char* example : example_names) {
    SCOPED_TRACE(example);
    harness::ScratchFolder scratch;
    prepare_example(scratch, example);
    const std::string matrix = scratch.read("MATRIX.DAT");
    TreeRun run = run_tree_binary(scratch.path(), "-l labels.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : default_outputs) EXPECT_TRUE(scratch.exists(name)) << name;
    EXPECT_FALSE(scratch.exists("tree.groups.tsv")) << "groups only with -k or --height";
    EXPECT_FALSE(scratch.exists("tree.coph.txt")) << "the cophenetic matrix only with --cophenetic";
    // The text up to the decimal point pins the correlation to the range from 0 up to but not
    // including 1.
    EXPECT_TRUE(run.out.starts_with("cophenetic correlation: 0.")) << run.out;
    // A file only read stays as it was.
    EXPECT_TRUE(scratch.read("MATRIX.DAT") == matrix);
    // Merges that differ from CLUM.DAT, or could not be compared with it, would be told with this
    // word, so its absence speaks for the tree as well.
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  }
}

struct OutputCase {
  std::vector<std::string> args;
  std::set<std::string> written;
  bool prints_correlation;
};

TEST(TreeCli, EachOptionWritesItsOwnOutput) {
  // Naming one output drops the default pair: --cophenetic alone writes neither the tree nor the
  // picture. -o and --prefix set the stem before the extension, while --merges and --linkage take
  // whole file names. A height of 5 lies between the joins at 4 and 7.5 and so cuts the worked
  // matrix into the same two groups as -k 2. The correlation line comes with --cophenetic and with
  // the plain run, not with the others.
  const OutputCase cases[] = {
      {{"--newick"}, {"tree.nwk"}, false},
      {{"--svg", "-o", "fig"}, {"fig.svg"}, false},
      {{"--cophenetic"}, {"tree.coph.txt"}, true},
      {{"-k", "2"}, {"tree.groups.tsv"}, false},
      {{"--height", "5"}, {"tree.groups.tsv"}, false},
      {{"--newick", "--svg", "-k", "2", "--prefix", "both"}, {"both.nwk", "both.svg", "both.groups.tsv"}, false},
      {{"--merges", "m.txt", "--linkage", "z.txt"}, {"m.txt", "z.txt"}, false},
      {{"--ties"}, {}, false},
      {{}, {"tree.nwk", "tree.svg"}, true},
  };
  for (const OutputCase& c : cases) {
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", worked_matrix);
    std::vector<std::string> args = {"-n", "4", "--kind", "dis"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // No folder is passed: the names resolve against the working directory, which the scratch
    // folder has moved to itself.
    TreeRun run = run_tree(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> written = files_in(scratch.path());
    // With the input taken out, an exact comparison catches an extra output as well as a missing
    // one.
    written.erase("MATRIX.DAT");
    EXPECT_EQ(written, c.written) << testing::PrintToString(c.args);
    EXPECT_EQ(run.out.starts_with("cophenetic correlation: "), c.prints_correlation);
  }
}

// Values that one float holds stay apart in double, and every output
// writes the merge values in the precision of the run: things 1 and 3
// join at 1, then thing 2 at the mean of 1.00000000001 and 3. A dat file
// in upgma's free-form notation reads to the same doubles as a csv file.
TEST(TreeCli, PrecisionSetsTheValuesOfEveryOutput) {
  // Lines of merges hold the two things, the size of the joined group and the value; only the
  // start of the cophenetic matrix is compared.
  struct Case {
    const char* precision;
    const char* merges;
    const char* newick;
    const char* cophenetic_row_1;
  };
  // Near 1 neighbouring floats lie about 0.0000001 apart, so in single 1.00000000001 becomes 1 and
  // pair 1-2 ties with 1-3; the later pair is taken, which gives the same first merge as in
  // double. Thing 2 then joins at (1 + 3) / 2 = 2 in single and (1.00000000001 + 3) / 2 =
  // 2.000000000005 in double. Newick branch lengths are half the join value less the height
  // already reached below: 1.0000000000025 for thing 2 and 1.0000000000025 - 0.5 = 0.5000000000025
  // above the pair.
  const Case cases[] = {
      {"single", "1 3 2 1\n1 2 3 2\n", "((1:0.5,3:0.5):0.5,2:1);\n", "0 2 1\n"},
      {"double", "1 3 2 1\n1 2 3 2.000000000005\n", "((1:0.5,3:0.5):0.5000000000025,2:1.0000000000025);\n",
       "0 2.000000000005 1\n"},
  };
  for (const Case& c : cases) {
    for (const char* file : {"m.csv", "m.dat"}) {
      SCOPED_TRACE(std::string(c.precision) + " " + file);
      harness::ScratchFolder scratch;
      scratch.write("m.csv", "0,1.00000000001,1\n1.00000000001,0,3\n1,3,0\n");
      // D0 is a Fortran-style exponent, and blanks and commas both separate values here.
      scratch.write("m.dat", "0 1.00000000001D0 1\n1.00000000001,0,3\n1 3 0\n");
      const TreeRun run = run_tree({file, "--format", std::string(file).ends_with("dat") ? "dat" : "csv", "--kind",
                                    "dis", "--precision", c.precision, "--merges", "m.txt", "--newick",
                                    "--cophenetic"});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(scratch.read("m.txt"), c.merges);
      EXPECT_EQ(scratch.read("tree.nwk"), c.newick);
      EXPECT_TRUE(scratch.read("tree.coph.txt").starts_with(c.cophenetic_row_1)) << scratch.read("tree.coph.txt");
    }
  }
}

TEST(TreeCli, HelpAndVersionAnswerOnStandardOutput) {
  harness::ScratchFolder scratch;
  TreeRun help = run_tree_binary(scratch.path(), "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: upgma-tree [OPTION]... [MATRIX]\n")) << help.out;
  EXPECT_EQ(help.err, "");
  TreeRun version = run_tree_binary(scratch.path(), "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "upgma-tree " UPGMA_VERSION "\n");
  EXPECT_EQ(files_in(scratch.path()), std::set<std::string>{}) << "nothing is read or written";
}

// Status 2 stands for a wrong command line, 1 for input or output that fails once the command line
// is accepted.
struct RefusalCase {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const harness::ScratchFolder&)> prepare;
  int status;
  std::string message;  // standard error, less the pointer to --help after a wrong command line
};

void worked_run(const harness::ScratchFolder& scratch) { scratch.write("MATRIX.DAT", worked_matrix); }

const std::vector<std::string> worked_args = {"-n", "4", "--kind", "dis"};

// The worked matrix and a labels file.
std::function<void(const harness::ScratchFolder&)> with_labels(std::string content) {
  // The content is captured by value, because the returned function runs after this parameter is
  // gone.
  return [content](const harness::ScratchFolder& s) {
    worked_run(s);
    s.write("labels.txt", content);
  };
}

std::vector<std::string> with_worked(std::vector<std::string> more) {
  std::vector<std::string> args = worked_args;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every refusal leaves the folder as it found it: no output, no MATRIX.DAT
// made where there was none.
TEST(TreeCli, RefusalsSayWhyWithTheirStatusAndLeaveNothingBehind) {
  const RefusalCase cases[] = {
      {"unknown option", with_worked({"--colour"}), worked_run, 2, "upgma-tree: unknown option '--colour'\n"},
      {"bad number", with_worked({"-k", "two"}), worked_run, 2, "upgma-tree: -k needs a whole number, not 'two'\n"},
      {"count beyond an int", {"-n", "2147483648", "--kind", "dis"}, worked_run, 2,
       "upgma-tree: -n takes at most 2147483647, not 2147483648\n"},
      {"groups beyond an int", with_worked({"-k", "-99999999999999999999"}), worked_run, 2,
       "upgma-tree: -k must be at least 1\n"},
      {"no groups", with_worked({"-k", "0"}), worked_run, 2, "upgma-tree: -k must be at least 1\n"},
      {"bad kind", {"-n", "4", "--kind", "ratio"}, worked_run, 2,
       "upgma-tree: --kind takes dis or sim, in any case, not 'ratio'\n"},
      {"count too small", {"-n", "1", "--kind", "dis"}, worked_run, 2, "upgma-tree: -n must be at least 2\n"},
      {"more rows than the file has", {"-n", "5", "--kind", "dis"}, worked_run, 1,
       "upgma-tree: MATRIX.DAT: the file ends after 2 of 5 rows\n"},  // a row of 5 takes two lines
      {"bad format", with_worked({"--format", "xlsx"}), worked_run, 2,
       "upgma-tree: --format takes dat, csv, tsv, phylip, condensed, csv2, lower, lower-diagonal or pairs, not 'xlsx'\n"},
      {"bad limits", with_worked({"--limits", "old"}), worked_run, 2,
       "upgma-tree: --limits takes none or legacy, not 'old'\n"},
      {"bad precision", with_worked({"--precision", "float"}), worked_run, 2,
       "upgma-tree: --precision takes single or double, not 'float'\n"},
      {"bad size", with_worked({"--size", "120"}), worked_run, 2,
       "upgma-tree: --size needs a width and a height in mm as WxH, not '120'\n"},
      {"zero size", with_worked({"--size", "120x0"}), worked_run, 2,
       "upgma-tree: --size needs a number above 0, not '0'\n"},
      {"bad font size", with_worked({"--font-size", "-3"}), worked_run, 2,
       "upgma-tree: --font-size needs a number above 0, not '-3'\n"},
      {"no merges drawn", with_worked({"--truncate", "0"}), worked_run, 2, "upgma-tree: --truncate must be at least 1\n"},
      {"merges file without a name", with_worked({"--merges="}), worked_run, 2, "upgma-tree: --merges needs a file name\n"},
      {"missing value", with_worked({"--height"}), worked_run, 2, "upgma-tree: option --height needs a value\n"},
      {"infinite level", with_worked({"--height", "inf"}), worked_run, 2,
       "upgma-tree: --height needs a finite number, not 'inf'\n"},
      {"two cuts", with_worked({"-k", "2", "--height", "3"}), worked_run, 2,
       "upgma-tree: -k and --height exclude each other\n"},
      {"two matrices", with_worked({"a.dat", "b.dat"}), worked_run, 2, "upgma-tree: one matrix file at most, not 2\n"},
      {"no kind", {}, worked_run, 2, "upgma-tree: no CLUM.DAT beside the matrix to tell the data kind: give --kind dis|sim\n"},
      {"no kind for a csv file", {"m.csv"}, [](const harness::ScratchFolder& s) { s.write("m.csv", "0,1\n1,0\n"); }, 2,
       "upgma-tree: a csv matrix does not tell its data kind: give --kind dis|sim\n"},
      {"no matrix", worked_args, [](const harness::ScratchFolder&) {}, 1, "upgma-tree: MATRIX.DAT: no such file\n"},
      {"short matrix", worked_args, [](const harness::ScratchFolder& s) { s.write("MATRIX.DAT", "0 2 6 10\n2 0 5 9\n"); },
       1, "upgma-tree: MATRIX.DAT: the file ends after 2 of 4 rows\n"},
      {"bad value", worked_args,
       [](const harness::ScratchFolder& s) { s.write("MATRIX.DAT", "0 2 6 10\n2 0 5 9\n6 5 0 x4\n10 9 4 0\n"); }, 1,
       "upgma-tree: MATRIX.DAT:3:7: 'x4' is not a number\n"},
      {"matrix is a folder", worked_args, [](const harness::ScratchFolder& s) { fs::create_directory(s.path() / "MATRIX.DAT"); },
       1, "upgma-tree: MATRIX.DAT: is a folder\n"},
      {"values beyond the legacy searches", with_worked({"--limits", "legacy"}),
       [](const harness::ScratchFolder& s) { s.write("MATRIX.DAT", "0 2e6 2e6 2e6\n2e6 0 2e6 2e6\n2e6 2e6 0 2e6\n2e6 2e6 2e6 0\n"); },
       1, "upgma-tree: MATRIX.DAT: merge 1 finds no pair of groups to join within the proximity limits\n"},
      {"NaN without limits", worked_args,
       [](const harness::ScratchFolder& s) { s.write("MATRIX.DAT", "0 2 6 10\n2 0 5 9\n6 5 0 4\n10 9 NaN 0\n"); }, 1,
       "upgma-tree: MATRIX.DAT: row 4, column 3 holds nan: every value off the diagonal must be a finite number "
       "(--limits legacy gives NaN and infinity upgma's rules)\n"},
      {"infinity without limits", worked_args,
       [](const harness::ScratchFolder& s) { s.write("MATRIX.DAT", "0 2 6 10\n2 0 5 -inf\n6 5 0 4\n10 9 4 0\n"); }, 1,
       "upgma-tree: MATRIX.DAT: row 2, column 4 holds -inf: every value off the diagonal must be a finite number "
       "(--limits legacy gives NaN and infinity upgma's rules)\n"},
      {"labels twice", with_worked({"-l", "labels.txt"}), with_labels("a\nb\nc\nb\n"), 1,
       "upgma-tree: labels.txt: the label on line 4, 'b', is also on line 2: labels must tell the things apart\n"},
      {"labels too few", with_worked({"-l", "labels.txt"}), with_labels("a\nb\nc\n\n\n"), 1,
       "upgma-tree: labels.txt: 3 labels for 4 things\n"},
      {"empty label", with_worked({"-l", "labels.txt"}), with_labels("a\n\nc\nd\n"), 1,
       "upgma-tree: labels.txt:2: the label of thing 2 is empty\n"},
      // Labels go as they are into the Newick tree and the groups table:
      // UTF-8 text, and no tab or line end to break a row.
      {"a tab inside a label", with_worked({"-l", "labels.txt"}), with_labels("a\nb\nc\tC\nd\n"), 1,
       "upgma-tree: labels.txt:3: the label of thing 3, 'c\\x09C', holds a control character\n"},
      {"a label cut inside a character", with_worked({"-l", "labels.txt"}), with_labels("a\nb\nc\nGen\xC3\n"), 1,
       "upgma-tree: labels.txt:4: the label of thing 4, 'Gen\\xC3', is not UTF-8 text\n"},
      {"labels too many", with_worked({"-l", "labels.txt"}), with_labels("a\nb\nc\nd\n\ne\nf\n"), 1,
       "upgma-tree: labels.txt: line 6 holds a label beyond the 4 things\n"},
      {"a label longer than 64 KiB", with_worked({"-l", "labels.txt"}),
       with_labels("a\n" + std::string(65537, 'b') + "\nc\nd\n"), 1,
       "upgma-tree: labels.txt: line 2 is longer than 65536 bytes\n"},
      {"endless empty lines after the labels", with_worked({"-l", "labels.txt"}),
       with_labels("a\nb\nc\nd\n" + std::string(70000, '\n')), 1,
       "upgma-tree: labels.txt: line 65541: more than 65536 bytes of empty lines after the labels\n"},
      {"endless bytes", with_worked({"-l", "/dev/zero"}), worked_run, 1,
       "upgma-tree: /dev/zero: line 1 is longer than 65536 bytes\n"},
      {"no labels file", with_worked({"-l", "labels.txt"}), worked_run, 1, "upgma-tree: labels.txt: cannot be read\n"},
      {"output folder missing", with_worked({"-o", "missing/tree"}), worked_run, 1,
       "upgma-tree: missing/tree.nwk: No such file or directory\n"},
      {"an output is a folder", with_worked({}),
       [](const harness::ScratchFolder& s) {
         worked_run(s);
         fs::create_directory(s.path() / "tree.svg");
       },
       1, "upgma-tree: tree.svg: is a folder\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    c.prepare(scratch);
    const std::set<std::string> before = files_in(scratch.path());
    TreeRun run = run_tree(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message + (c.status == 2 ? "Try 'upgma-tree --help' for more information.\n" : ""));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(files_in(scratch.path()), before);
  }
}

TEST(TreeCli, TheProcessExitsWithTheStatusOfTheRefusal) {
  harness::ScratchFolder scratch;
  EXPECT_EQ(run_tree_binary(scratch.path(), "--frobnicate").status, 2);
  TreeRun missing = run_tree_binary(scratch.path(), "-n 4 --kind dis");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "upgma-tree: MATRIX.DAT: no such file\n");
  EXPECT_FALSE(scratch.exists("MATRIX.DAT"));
}

// Standard output that cannot be written fails the run before any file is
// given its name.
TEST(TreeCli, AFailedCorrelationLineLeavesNoFiles) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", worked_matrix);
  // A stream without a buffer is in the bad state from the start, so whatever is written to it
  // fails.
  std::ostream broken(nullptr);
  std::ostringstream err;
  // Calls tree::run_tree directly to hand in this stream. With no output chosen the run wants both
  // default files and the correlation line, and it is the line that fails.
  EXPECT_EQ(tree::run_tree(worked_args, broken, err), 1);
  EXPECT_EQ(err.str(), "upgma-tree: standard output: cannot be written\n");
  EXPECT_EQ(files_in(scratch.path()), std::set<std::string>{"MATRIX.DAT"});
}

struct TiesCase {
  const char* what;
  std::string matrix;
  std::vector<std::string> more;
  std::string listed;  // standard output of --ties
  std::string note;    // standard error
};

// A tie is told on standard error whether or not --ties asks for the list.
TEST(TreeCli, TiesAreNotedAndListed) {
  // In the harmful matrix 1-2 and 2-3 tie at 1. With 2-3 joined, thing 1 follows at (1 + 3) / 2 =
  // 2; with 1-2 joined first it would be thing 3 that follows at 2, a different tree. In the
  // harmless one, 1-2 and 3-4 share no thing, so either order ends in the same two pairs joined at
  // 5. The last case needs --limits legacy, as NaN is refused without it, and its standard error
  // holds the warning about symmetry in place of a note on ties.
  const TiesCase cases[] = {
      {"none", worked_matrix, {}, "no merge chose among tied pairs\n", ""},
      {"harmful", "0 1 3 9\n1 0 1 9\n3 1 0 9\n9 9 9 0\n", {},
       "merge 1 at 1: 2 pairs tie: 1-2, 2-3; chosen 2-3; another choice gives another tree\n",
       "upgma-tree: note: 1 merge chose among tied pairs, and at 1 of them another choice gives another tree; "
       "--ties lists them\n"},
      {"harmless", "0 1 5 5\n1 0 5 5\n5 5 0 1\n5 5 1 0\n", {},
       "merge 1 at 1: 2 pairs tie: 1-2, 3-4; chosen 3-4; another choice gives the same tree\n",
       "upgma-tree: note: 1 merge chose among tied pairs, each time with the same tree whichever pair is chosen; "
       "--ties lists them\n"},
      {"not looked for", "0 1 2 nan\n1 0 2 3\n2 2 0 3\n1 3 3 0\n", {"--limits", "legacy"},
       "ties not looked for: the matrix holds NaN or infinity\n",
       "upgma-tree: warning: MATRIX.DAT is not symmetric: 1 cell above the diagonal differs from its mirror below it, "
       "the first row 1, column 4, which holds nan where row 4, column 1 holds 1; the tree is that of the cells as "
       "they stand\n"},
  };
  for (const TiesCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", c.matrix);
    for (const bool listed : {false, true}) {
      std::vector<std::string> args = with_worked(c.more);
      // The first pass picks --newick because a tree alone prints no correlation line, so standard
      // output has to stay empty.
      args.push_back(listed ? "--ties" : "--newick");
      const TreeRun run = run_tree(args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, listed ? c.listed : "");
      EXPECT_EQ(run.err, c.note);
    }
  }
}

TEST(TreeCli, NumberedLabelLinesLoseTheirNumbersOthersStayWhole) {
  struct LabelsCase {
    std::string file;
    std::vector<std::string> labels;
  };
  const LabelsCase cases[] = {
      {"  1 Athens\n  2 Hook of Holland\n  3 Rome\n  4 Paris\n", {"Athens", "Hook of Holland", "Rome", "Paris"}},
      {"1 one\r\n2 two\r\n3 three\r\n4 four\r\n", {"one", "two", "three", "four"}},
      {"1 one\n2 two\n7 three\n4 four\n", {"1 one", "2 two", "7 three", "4 four"}},
      {" alpha \nbeta\n3\n4 Musketeers\n", {"alpha", "beta", "3", "4 Musketeers"}},
      // A byte order mark, as editors on Windows write it, is not part of the first line.
      {"\xEF\xBB\xBF" "1 one\r\n2 two\r\n3 three\r\n4 four\r\n", {"one", "two", "three", "four"}},
      {"\xEF\xBB\xBF" "alpha\nbeta\n\xEF\xBB\xBF" "gamma\ndelta", {"alpha", "beta", "\xEF\xBB\xBF" "gamma", "delta"}},
      {"a\n" + std::string(65536, 'b') + "\nc\nd\n\n \n\t\n", {"a", std::string(65536, 'b'), "c", "d"}},
  };
  for (const LabelsCase& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 40));
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", worked_matrix);
    scratch.write("labels.txt", c.file);
    // With 4 groups for 4 things no merge is applied, so thing t is alone in group t and the table
    // shows the labels in the order of the things.
    TreeRun run = run_tree(with_worked({"-l", "labels.txt", "-k", "4"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(scratch.read("tree.groups.tsv"));
    ASSERT_EQ(lines.size(), 4u);
    for (int t = 1; t <= 4; ++t) {
      EXPECT_EQ(lines[t - 1], std::to_string(t) + "\t" + c.labels[t - 1] + "\t" + std::to_string(t));
    }
  }
}

// The tree of the matrix is checked against the merge records of the run
// in the folder, and a difference is told without stopping.
TEST(TreeCli, SaysSoWhenTheMergesDisagreeWithCLUMDAT) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "UScitiesD");
  const std::string clum = scratch.read("CLUM.DAT");
  // Three lines come before the merge records, so merge k is lines[k + 2] and merge 3 is lines[5].
  // The replacement has the same 8 characters as the text it covers, which leaves the rest of the
  // record in its columns.
  std::vector<std::string> lines = lines_of(clum);
  // Merge 3 claims another value.
  lines[5].replace(7, 8, "  99.000");
  std::string changed;
  for (const std::string& line : lines) changed += line + "\r\n";
  scratch.write("CLUM.DAT", changed);
  // No --kind is given here: the kind comes from CLUM.DAT, which still tells it although a merge
  // is wrong.
  TreeRun run = run_tree({"--newick"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("upgma-tree: warning: CLUM.DAT does not agree with this tree from merge 3 on: "))
      << run.err;
  EXPECT_TRUE(scratch.exists("tree.nwk"));

  // With the true file back, --kind sim goes against the kind it records. The option wins, and the
  // merges are left uncompared rather than reported as different.
  scratch.write("CLUM.DAT", clum);
  run = run_tree({"--newick", "--kind", "sim"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: CLUM.DAT holds a run on dissimilarity data, this tree is made of similarity "
                         "data: merges not compared"),
            std::string::npos)
      << run.err;

  // Cut after merge 4, then in the middle of a line.
  std::string shortened;
  // Three lines of heading and 4 merge records; 10 things make 9 merges, so 5 are missing. What is
  // left still gives the kind, which lets the run go on.
  for (std::size_t k = 0; k < 3 + 4; ++k) shortened += lines[k] + "\r\n";
  scratch.write("CLUM.DAT", shortened);
  run = run_tree({"--newick"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "upgma-tree: warning: merges not compared: CLUM.DAT: the file ends after 4 of the 9 merge records\n");

  scratch.write("CLUM.DAT", clum.substr(0, clum.size() / 2));
  run = run_tree({"--newick"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "upgma-tree: warning: merges not compared: CLUM.DAT:5: the last line has no line end\n");
}

// A MATRIX.DAT whose last line lacks its line end, as some editors and
// exports leave it: upgma refuses it, upgma-tree reads the values upgma
// read with the line end, and its merges are those of CLUM.DAT.
TEST(TreeCli, ReadsAMatrixWithoutItsLastLineEndWhichUpgmaRefuses) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  TreeRun run = run_tree({"--newick"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string ended_tree = scratch.read("tree.nwk");
  std::string matrix = scratch.read("MATRIX.DAT");
  ASSERT_TRUE(matrix.ends_with('\n'));
  while (matrix.ends_with('\n') || matrix.ends_with('\r')) matrix.pop_back();
  scratch.write("MATRIX.DAT", matrix);

  run = run_tree({"--newick"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no word of CLUM.DAT's merges: they agree
  EXPECT_EQ(scratch.read("tree.nwk"), ended_tree);

  const harness::RunResult upgma =
      harness::run_binary(scratch.path(), harness::read_file(examples_folder / "eurodist" / "answers.txt"));
  EXPECT_NE(upgma.status, 0);
  EXPECT_NE(upgma.errors.find("Attempt to read past end of file"), std::string::npos) << upgma.errors;
}

// As a user who may read the folder of a run but write only its own
// output folder: upgma-tree reads the read-only MATRIX.DAT and CLUM.DAT
// and creates nothing but its outputs.
TEST(TreeCli, ReadsReadOnlyFilesInAFolderItMayNotWrite) {
  // Root is needed for the chown below and for setpriv to change the user.
  NEEDS_TOOL(::geteuid() == 0, "root, to run upgma-tree as the user nobody (65534)");
  NEEDS_TOOL(tools::command_exists("setpriv"), "setpriv (Debian util-linux) to run as the user nobody");
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  // The program where nobody may run it, whatever the folders of the build.
  fs::create_directory(scratch.path() / "bin");
  fs::copy_file(UPGMA_TREE_BINARY, scratch.path() / "bin" / "upgma-tree");
  fs::create_directory(scratch.path() / "out");
  // Gives nobody the one folder it may write in, which is where -o points.
  ASSERT_EQ(::chown((scratch.path() / "out").c_str(), 65534, 65534), 0);
  // Read-only for owner, group and others, so opening an input for writing as nobody fails.
  for (const char* input : {"MATRIX.DAT", "CLUM.DAT", "labels.txt"}) {
    fs::permissions(scratch.path() / input, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::string matrix = scratch.read("MATRIX.DAT"), clum = scratch.read("CLUM.DAT");
  // Others may list and enter the folder but not create in it, so a helper file beside the matrix
  // could not be made by nobody.
  fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  std::set<std::string> before = files_in(scratch.path());

  // --clear-groups drops root's other groups, so rights are judged by the permissions for others.
  // Both the program path and -o are relative to the scratch folder; the captured streams lie
  // outside it and so do not show up in the file list.
  const harness::RunResult run = harness::run_command(
      scratch.path(), "setpriv --reuid=65534 --regid=65534 --clear-groups bin/upgma-tree -l labels.txt -o out/tree");
  fs::permissions(scratch.path(), fs::perms::owner_all);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  std::set<std::string> after = files_in(scratch.path());
  for (const std::string& name : default_outputs) before.insert("out/" + name);
  EXPECT_EQ(after, before) << "the outputs and nothing else";
  EXPECT_TRUE(scratch.read("MATRIX.DAT") == matrix);
  EXPECT_TRUE(scratch.read("CLUM.DAT") == clum);
}

// The threads of this process, counted in /proc/self/task.
std::size_t thread_count() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A condensed file above the size where the merges' team starts, and a
// pairs file of four reading slices, whose reading and laying out are
// shared by as many threads as there are slices.
std::string condensed_cells_for_threads() {
  constexpr std::size_t count = 2100;
  std::mt19937 random(24);
  std::string cells;
  for (std::size_t pair = 0; pair < count * (count - 1) / 2; ++pair) cells += std::to_string(random() % 100000) + "\n";
  return cells;
}

std::string pairs_for_threads() {
  constexpr std::size_t count = 3000;
  std::mt19937 random(25);
  std::string lines;
  for (std::size_t a = 1; a <= count && lines.size() < (std::size_t{26} << 20); ++a) {
    for (std::size_t b = a + 1; b <= count; ++b) {
      lines += "t" + std::to_string(a) + " t" + std::to_string(b) + " 0." + std::to_string(random() % 1000) + "\n";
    }
  }
  return lines;
}

struct ThreadsCase {
  const char* name;
  std::string (*file)();
  std::vector<std::string> options;
};

const ThreadsCase threads_cases[] = {
    {"condensed", condensed_cells_for_threads, {"--format", "condensed", "--kind", "dis"}},
    {"pairs", pairs_for_threads, {"--format", "pairs", "--cutoff", "0.5", "--kind", "dis"}},
};

// --threads N: no run has more than N - 1 threads beside the one that runs
// the tree, and a run of a large enough input has that many; every count
// gives the same merges.
TEST(TreeCli, ThreadsSetsHowManyThreadsShareTheWork) {
  for (const ThreadsCase& input : threads_cases) {
    SCOPED_TRACE(input.name);
    harness::ScratchFolder scratch;
    scratch.write("cells.txt", input.file());
    for (const char* threads : {"1", "3"}) {
      SCOPED_TRACE(threads);
      std::atomic<bool> done{false};
      std::size_t most = 0;
      std::thread watcher([&] {
        while (!done.load()) most = std::max(most, thread_count());
      });
      const std::size_t before = thread_count();
      std::vector<std::string> arguments = input.options;
      for (std::string more : {std::string("--threads"), std::string(threads), std::string("--merges"),
                               std::string("merges") + threads + ".txt", std::string("cells.txt")}) {
        arguments.push_back(more);
      }
      const TreeRun run = run_tree(arguments);
      done = true;
      watcher.join();
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(most - before, static_cast<std::size_t>(std::stoi(threads) - 1));
    }
    EXPECT_TRUE(scratch.read("merges1.txt") == scratch.read("merges3.txt"));
  }
}

// The default count of threads never passes the CPUs the process may use:
// confined to two of them (as under taskset -c), a run that would take
// more has at most one thread beside the one that runs the tree.
TEST(TreeCli, TheDefaultThreadsStayWithinTheCpusTheProcessMayUse) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "the process may use fewer than three CPUs";
  cpu_set_t two = cpu_sets::first_of(allowed, 2);
  for (const ThreadsCase& input : threads_cases) {
    SCOPED_TRACE(input.name);
    harness::ScratchFolder scratch;
    scratch.write("cells.txt", input.file());
    std::vector<std::string> arguments = input.options;
    arguments.insert(arguments.end(), {"--merges", "merges.txt", "cells.txt"});
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    std::atomic<bool> done{false};
    std::size_t most = 0;
    const std::size_t before = thread_count();
    std::thread watcher([&] {
      while (!done.load()) most = std::max(most, thread_count());
    });
    const TreeRun run = run_tree(arguments);
    done = true;
    watcher.join();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    ASSERT_EQ(run.status, 0) << run.err;
    // The watcher is one thread beside the test's.
    EXPECT_LE(most - before, 2u);
  }
}

// Ctrl-C half a second into a run on pairs, read from an endless pipe:
// upgma-tree ends by the signal soon after (the bound is generous: this
// is behaviour, not speed), leaving no file behind.
TEST(TreeCli, CtrlCEndsARunOnPairsAndLeavesNoFile) {
  const harness::ScratchFolder scratch;
  int into[2];
  ASSERT_EQ(pipe(into), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(into[0], STDIN_FILENO);
    close(into[0]);
    close(into[1]);
    execl(UPGMA_TREE_BINARY, "upgma-tree", "--format", "pairs", "--cutoff", "0.9", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(into[0]);
  // A write after the run ended fails instead of ending the test.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  std::atomic<bool> stop_writing{false};
  std::thread writer([&] {
    std::string chunk;
    for (int i = 0; i < 20000; ++i) chunk += "t" + std::to_string(i) + " t" + std::to_string(i + 1) + " 0.5\n";
    while (!stop_writing && write(into[1], chunk.data(), chunk.size()) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto sent = std::chrono::steady_clock::now();
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  stop_writing = true;
  close(into[1]);
  writer.join();
  sigaction(SIGPIPE, &before, nullptr);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_LT(latency, 2.0);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

}  // namespace

