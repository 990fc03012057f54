// Where upgma-tree's outputs go: never onto an input or onto each other,
// into a FIFO or a descriptor as they are, "-" to standard output, "d/" into
// a folder; and the CLUM.DAT that tells the data kind is the one beside
// the matrix.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tree_support.h"

namespace {

using namespace tree_test;

std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = harness::read_file(entry.path());
  }
  return files;
}

struct ClashCase {
  std::vector<std::string> arguments;  // after "m.txt --kind dis"
  const char* message;                 // after "upgma-tree: "
};

// Each refused with status 2 before anything is written: the folder
// (a matrix, labels, upgma's CLUM.DAT, a link to the matrix, an earlier
// output x) is left as it was.
TEST(TreeOutputNames, AnOutputOntoAnInputOrAnotherOutputIsRefused) {
  const ClashCase cases[] = {
      {{"--linkage", "m.txt"}, "--linkage m.txt would replace the matrix m.txt"},
      {{"--merges", "sub/../m.txt"}, "--merges sub/../m.txt would replace the matrix m.txt"},
      {{"--merges", "link.txt"}, "--merges link.txt would replace the matrix m.txt"},
      {{"-l", "lab.txt", "--merges", "lab.txt"}, "--merges lab.txt would replace the labels lab.txt"},
      {{"--merges", "CLUM.DAT"}, "--merges CLUM.DAT would replace upgma's history CLUM.DAT"},
      {{"--merges", "x", "--linkage", "./x"}, "--merges x and --linkage ./x are one file"},
      {{"--merges", "new", "--linkage", "new"}, "--merges new and --linkage new are one file"},
      {{"--newick", "--merges", "tree.nwk"}, "the tree tree.nwk and --merges tree.nwk are one file"},
      {{"-o", "m", "--svg", "--merges", "m.svg"}, "the picture m.svg and --merges m.svg are one file"},
      {{"--merges", "-", "--linkage", "-"}, "--merges - and --linkage - are one file"},
      {{"--cophenetic", "--linkage", "-"}, "--linkage -: standard output also carries the cophenetic correlation"},
      {{"--format", "pairs", "--cutoff", "9", "--merges", "m.txt"}, "--merges m.txt would replace the matrix m.txt"},
      {{"--format", "pairs", "--cutoff", "9", "--merges", "x", "--linkage", "x"}, "--merges x and --linkage x are one file"},
  };
  for (const ClashCase& c : cases) {
    std::vector<std::string> arguments = {"m.txt", "--kind", "dis"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(arguments.back());
    harness::ScratchFolder scratch;
    scratch.write("m.txt", worked_matrix);
    scratch.write("lab.txt", "a\nb\nc\nd\n");
    scratch.write("CLUM.DAT", "upgma's history\n");
    scratch.write("x", "an earlier output\n");
    fs::create_directory("sub");
    fs::create_symlink("m.txt", "link.txt");
    const auto before = files_in(scratch.path());
    const TreeRun run = run_tree(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with(std::string("upgma-tree: ") + c.message)) << run.err;
    EXPECT_EQ(files_in(scratch.path()), before);
  }
}

// The matrix in a folder of its own: its own CLUM.DAT is upgma's there.
TEST(TreeOutputNames, TheHistoryBesideTheMatrixIsAnInputWhereverTheRunIs) {
  harness::ScratchFolder scratch;
  fs::create_directory("B");
  scratch.write("B/m.txt", worked_matrix);
  scratch.write("B/CLUM.DAT", "upgma's history\n");
  const TreeRun run = run_tree({"B/m.txt", "--kind", "dis", "--merges", "B/CLUM.DAT"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(scratch.read("B/CLUM.DAT"), "upgma's history\n");
}

// The outputs of the worked example as files: the reference for the
// outputs written elsewhere.
std::string worked_linkage() {
  harness::ScratchFolder scratch;
  scratch.write("m.txt", worked_matrix);
  const TreeRun run = run_tree({"m.txt", "--kind", "dis", "--linkage", "z.txt"});
  if (run.status != 0) throw std::runtime_error(run.err);
  return scratch.read("z.txt");
}

// A FIFO, a link to this process's standard output and "-" are written as
// they are: the FIFO stays a FIFO and its reader gets the whole output,
// the link stays a link, and standard output carries the content.
TEST(TreeOutputNames, SpecialFilesAndDescriptorsAreWrittenAsTheyAre) {
  const std::string linkage = worked_linkage();
  harness::ScratchFolder scratch;
  scratch.write("m.txt", worked_matrix);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  // Both ends held by the test, so that neither the run's open nor the
  // reading waits; the output is far smaller than the FIFO's buffer.
  const int read_end = ::open("fifo", O_RDONLY | O_NONBLOCK);
  const int keeper = ::open("fifo", O_WRONLY);
  ASSERT_GE(read_end, 0);
  ASSERT_GE(keeper, 0);
  TreeRun run = run_tree_binary(scratch.path(), "m.txt --kind dis --linkage fifo");
  ::close(keeper);
  std::string from_fifo;
  char buffer[4096];
  for (ssize_t got; (got = ::read(read_end, buffer, sizeof buffer)) > 0;) from_fifo.append(buffer, static_cast<std::size_t>(got));
  ::close(read_end);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(from_fifo, linkage);
  struct stat status {};
  ASSERT_EQ(::lstat("fifo", &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));

  fs::create_symlink("/proc/self/fd/1", "out-link");
  // Standard output is a regular file here, which the link leads to.
  run = run_tree_binary(scratch.path(), "m.txt --kind dis --linkage out-link");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, linkage);
  EXPECT_TRUE(fs::is_symlink("out-link"));

  run = run_tree_binary(scratch.path(), "m.txt --kind dis --linkage -");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, linkage);
  EXPECT_FALSE(fs::exists("-"));
  EXPECT_EQ(run_tree({"m.txt", "--kind", "dis", "--merges", "-"}).out, "1 2 2 2\n3 4 2 4\n1 3 4 7.5\n");
}

// Two PHYLIP data sets whose linkage matrices differ, so that their order
// shows.
const char* const first_data_set = "3\na 0 1 2\nb 1 0 3\nc 2 3 0\n";
const char* const second_data_set = "3\na 0 4 1\nb 4 0 5\nc 1 5 0\n";

std::string linkage_of(const std::string& data_set) {
  harness::ScratchFolder scratch;
  scratch.write("one.phy", data_set);
  const TreeRun run = run_tree({"one.phy", "--kind", "dis", "--linkage", "z.txt"});
  if (run.status != 0) throw std::runtime_error(run.err);
  return scratch.read("z.txt");
}

// What a run wrote where its --linkage named: the new files of the folder
// beside the inputs with the data sets each holds, standard output, and
// what a reader of the FIFO got.
struct TargetCase {
  const char* target;       // --linkage's value; the test makes "fifo"
  const char* redirection;  // shell words after the command
  std::map<std::string, std::vector<int>> files;
  std::vector<int> on_standard_output;  // data sets, in order
  std::vector<int> through_fifo;
};

// A name is numbered for each data set only when it is new or a regular
// file; anything else takes every data set's output in order, and nothing
// appears beside it, in its folder or in /dev.
TEST(TreeOutputNames, NumberedOutputsObeyTheRuleOfOneOutput) {
  const std::string linkages[] = {"", linkage_of(first_data_set), linkage_of(second_data_set)};
  for (const bool several : {false, true}) {
    const std::vector<int> sets = several ? std::vector<int>{1, 2} : std::vector<int>{1};
    auto one_each = [&](const std::string& stem) {
      return several ? std::map<std::string, std::vector<int>>{{stem + ".1.txt", {1}}, {stem + ".2.txt", {2}}}
                     : std::map<std::string, std::vector<int>>{{stem + ".txt", {1}}};
    };
    const TargetCase cases[] = {
        {"old.txt", "", one_each("old"), {}, {}},
        {"new.txt", "", one_each("new"), {}, {}},
        {"/dev/null", "", {}, {}, {}},
        {"/dev/zero", "", {}, {}, {}},
        {"/dev/stdout", "", {}, sets, {}},
        {"-", "", {}, sets, {}},
        {"fifo", "", {}, {}, sets},
        {"/dev/fd/5", "5>fd.txt", {{"fd.txt", sets}}, {}, {}},
    };
    for (const TargetCase& c : cases) {
      SCOPED_TRACE(std::string(c.target) + (several ? ", two data sets" : ", one data set"));
      harness::ScratchFolder scratch;
      scratch.write("m.phy", several ? std::string(first_data_set) + second_data_set : first_data_set);
      scratch.write("old.txt", "old\n");
      ASSERT_EQ(::mkfifo("fifo", 0644), 0);
      // Both ends held by the test, so that neither the run's open nor the
      // reading waits; the outputs are far smaller than the FIFO's buffer.
      const int read_end = ::open("fifo", O_RDONLY | O_NONBLOCK);
      const int keeper = ::open("fifo", O_WRONLY);
      const TreeRun run =
          run_tree_binary(scratch.path(), std::string("m.phy --kind dis --linkage ") + c.target + " " + c.redirection);
      ::close(keeper);
      std::string from_fifo;
      char buffer[4096];
      for (ssize_t got; (got = ::read(read_end, buffer, sizeof buffer)) > 0;) {
        from_fifo.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(read_end);
      EXPECT_EQ(run.status, 0) << run.err;
      auto joined = [&](const std::vector<int>& data_sets) {
        std::string text;
        for (int d : data_sets) text += linkages[d];
        return text;
      };
      std::map<std::string, std::string> expected = {{"m.phy", scratch.read("m.phy")}, {"old.txt", "old\n"}};
      for (const auto& [name, data_sets] : c.files) expected[name] = joined(data_sets);
      EXPECT_EQ(files_in(scratch.path()), expected);
      EXPECT_EQ(run.out, joined(c.on_standard_output));
      EXPECT_EQ(from_fifo, joined(c.through_fifo));
      for (const char* device : {"/dev/null", "/dev/zero", "/dev/stdout", "/dev/fd/5"}) {
        for (const char* number : {".1", ".2"}) {
          const std::string numbered = std::string(device) + number;
          EXPECT_FALSE(fs::exists(fs::symlink_status(numbered))) << numbered;
          std::error_code ignored;
          if (std::string(device) != "/dev/fd/5") fs::remove(numbered, ignored);
        }
      }
    }
  }
}

// A device that takes no output says so, naming it, and nothing is made
// beside it.
TEST(TreeOutputNames, ADeviceThatRefusesTheOutputIsNamed) {
  harness::ScratchFolder scratch;
  scratch.write("m.phy", std::string(first_data_set) + second_data_set);
  const TreeRun run = run_tree_binary(scratch.path(), "m.phy --kind dis --linkage /dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "upgma-tree: /dev/full: No space left on device\n");
  for (const char* numbered : {"/dev/full.1", "/dev/full.2"}) {
    EXPECT_FALSE(fs::exists(numbered)) << numbered;
    std::error_code ignored;
    fs::remove(numbered, ignored);
  }
}

TEST(TreeOutputNames, APrefixEndingInASlashNamesAFolder) {
  harness::ScratchFolder scratch;
  scratch.write("m.txt", worked_matrix);
  fs::create_directory("d");
  const TreeRun run = run_tree({"m.txt", "--kind", "dis", "-o", "d/", "--newick"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists("d/tree.nwk"));
  EXPECT_FALSE(fs::exists("d/.nwk"));
}

// Run from a folder that holds a similarity run, on a dissimilarity run's
// matrix elsewhere: the kind is the one beside the matrix; a matrix with
// no CLUM.DAT beside it needs --kind, whatever the current folder holds.
TEST(TreeOutputNames, TheKindComesFromTheHistoryBesideTheMatrix) {
  harness::ScratchFolder scratch;
  fs::create_directories("A");
  fs::create_directories("B");
  fs::create_directories("C");
  scratch.write("A/MATRIX.DAT", worked_matrix);
  harness::RunResult similarity_run = harness::run_binary(scratch.path() / "A", "Similarities\n4\nSIM\n");
  ASSERT_EQ(similarity_run.status, 0) << similarity_run.errors;
  ASSERT_TRUE(holds_similarities(scratch.read("A/CLUM.DAT")));
  scratch.write("B/MATRIX.DAT", worked_matrix);
  harness::RunResult dissimilarity_run = harness::run_binary(scratch.path() / "B", "Distances\n4\nDIS\n");
  ASSERT_EQ(dissimilarity_run.status, 0) << dissimilarity_run.errors;
  scratch.write("C/MATRIX.DAT", worked_matrix);

  const TreeRun in_b = run_tree_binary(scratch.path() / "B", "MATRIX.DAT --newick -o own");
  ASSERT_EQ(in_b.status, 0) << in_b.err;
  const TreeRun from_a = run_tree_binary(scratch.path() / "A", "../B/MATRIX.DAT --newick -o there");
  ASSERT_EQ(from_a.status, 0) << from_a.err;
  EXPECT_EQ(from_a.err, "");
  EXPECT_EQ(scratch.read("A/there.nwk"), scratch.read("B/own.nwk"));

  const TreeRun no_history = run_tree_binary(scratch.path() / "A", "../C/MATRIX.DAT --newick");
  EXPECT_EQ(no_history.status, 2);
  EXPECT_TRUE(no_history.err.starts_with("upgma-tree: no ../C/CLUM.DAT beside the matrix to tell the data kind"))
      << no_history.err;
}

}  // namespace
