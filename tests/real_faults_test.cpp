// Real faults met by the built program as its own process: a full device
// behind a file or standard output, a closed standard stream, a directory
// in place of a file, the console input ending at each prompt, a matrix
// file too large for the record layer's offsets, a record past the largest
// length, and a matrix line of 100 MB.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using harness::RunResult;

using harness::worked_matrix;
const std::string worked_answers = "Test run\n4\nDIS\n";

using harness::layer_report;
using harness::system_report;

// Console records of the whole worked example, as a clean run shows them.
const std::string stage_one_console = harness::crlf_records({
    " Interactive cluster analysis", "", " What is the problem title? ",
    " How many things are to be clustered? ", " SIM or DIS data? ", "   OUTPUT STORED ON FILE <OUTPUT.TXT>."});
const std::string whole_console =
    stage_one_console + harness::crlf_records({"   DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.", ""});

// The files a clean run of the worked example leaves.
struct CleanRun {
  std::string clum, sorted, output;
};
const CleanRun& clean_run() {
  static const CleanRun clean = [] {
    harness::ScratchFolder folder;
    folder.write("MATRIX.DAT", worked_matrix);
    RunResult run = harness::run_binary(folder.path(), worked_answers);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, whole_console);
    return CleanRun{folder.read("CLUM.DAT"), folder.read("SORTED.DAT"), folder.read("OUTPUT.txt")};
  }();
  return clean;
}

// The records of OUTPUT.txt up to the chart: the title and the report lines.
std::string output_before_chart() {
  const std::string& output = clean_run().output;
  return output.substr(0, output.find('\f'));
}

class RealFault : public ::testing::Test {
 protected:
  void SetUp() override { folder_.write("MATRIX.DAT", worked_matrix); }
  fs::path path(const std::string& name) const { return folder_.path() / name; }
  std::string read(const std::string& name) const { return folder_.read(name); }
  harness::ScratchFolder folder_;
};

TEST_F(RealFault, FullDeviceBehindAFile) {
  const CleanRun& clean = clean_run();
  const struct {
    const char* file;
    const char* statement;  // where its first physical write comes
    std::string console;
    std::string clum, sorted, output;  // what the other files hold afterwards
  } cases[] = {
      // Every file of the worked example holds less than a block, so its
      // bytes go out when its unit is closed.
      {"CLUM.DAT", "CLOSE(UNIT=2,...", stage_one_console, "", "", output_before_chart()},
      {"SORTED.DAT", "CLOSE(UNIT=2,...", stage_one_console, clean.clum, "", output_before_chart()},
      {"OUTPUT.txt", "CLOSE(UNIT=7,...", whole_console, clean.clum, clean.sorted, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const char* name : {"CLUM.DAT", "SORTED.DAT", "OUTPUT.txt"}) fs::remove(path(name));
    fs::create_symlink("/dev/full", path(c.file));
    RunResult run = harness::run_binary(folder_.path(), worked_answers);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, system_report(ENOSPC, c.statement));
    EXPECT_EQ(run.console, c.console);
    // The full device itself is never read: it gives zeros without end.
    const std::string full = c.file;
    if (full != "CLUM.DAT") {
      EXPECT_EQ(read("CLUM.DAT"), c.clum);
    }
    if (full != "SORTED.DAT") {
      EXPECT_EQ(read("SORTED.DAT"), c.sorted);
    }
    if (full != "OUTPUT.txt") {
      EXPECT_EQ(read("OUTPUT.txt"), c.output);
    }
    EXPECT_EQ(read("MATRIX.DAT"), worked_matrix);
  }
}

// The program with its standard streams redirected as `redirections`
// says; the console input, where read, is the worked example's answers.
struct StreamRun {
  int status;
  std::string console, errors;
};
StreamRun run_with_streams(const fs::path& folder, const std::string& redirections) {
  harness::write_file(folder / ".stdin", worked_answers);
  const std::string command = "cd '" + folder.string() + "' && '" + UPGMA_BINARY + "' " + redirections;
  const int raw = std::system(command.c_str());
  StreamRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, harness::read_file(folder / ".stdout"),
                harness::read_file(folder / ".stderr")};
  for (const char* name : {".stdin", ".stdout", ".stderr"}) fs::remove(folder / name);
  return run;
}

TEST_F(RealFault, StandardStreamThatCannotBeUsed) {
  const std::string banner_and_title_prompt =
      harness::crlf_records({" Interactive cluster analysis", "", " What is the problem title? "});
  const struct {
    const char* redirections;
    std::string errors, console;
  } cases[] = {
      // The banner is the first console record; its write fails.
      {"< .stdin > /dev/full 2> .stderr", system_report(ENOSPC, "WRITE(UNIT=*,..."), ""},
      // A closed stream is never replaced by a file the run opens.
      {"< .stdin >&- 2> .stderr", system_report(EBADF, "WRITE(UNIT=*,..."), ""},
      {"<&- > .stdout 2> .stderr", system_report(EBADF, "READ(UNIT=*,..."), banner_and_title_prompt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.redirections);
    for (const char* name : {"CLUM.DAT", "OUTPUT.txt"}) fs::remove(path(name));
    StreamRun run = run_with_streams(folder_.path(), c.redirections);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(read("CLUM.DAT"), "") << "opened, never written";
    EXPECT_EQ(read("OUTPUT.txt"), "");
  }
}

TEST_F(RealFault, DirectoryInPlaceOfAFile) {
  const struct {
    const char* file;
    const char* statement;
    std::string console;
  } cases[] = {
      {"CLUM.DAT", "OPEN(UNIT=2,...", ""},  // all three opens come before the banner
      {"MATRIX.DAT", "OPEN(UNIT=3,...", ""},
      {"OUTPUT.txt", "OPEN(UNIT=7,...", ""},
      {"SORTED.DAT", "OPEN(UNIT=2,...", stage_one_console},  // the leaf ordering's first open
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    for (const char* name : {"CLUM.DAT", "SORTED.DAT", "OUTPUT.txt", "MATRIX.DAT"}) fs::remove_all(path(name));
    if (std::string(c.file) != "MATRIX.DAT") folder_.write("MATRIX.DAT", worked_matrix);
    fs::create_directory(path(c.file));
    RunResult run = harness::run_binary(folder_.path(), worked_answers);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, system_report(EISDIR, c.statement));
    EXPECT_EQ(run.console, c.console);
    EXPECT_TRUE(fs::is_directory(path(c.file)));
  }
}

TEST_F(RealFault, EndOfConsoleInputAtEachPrompt) {
  const std::string banner_and_title_prompt =
      harness::crlf_records({" Interactive cluster analysis", "", " What is the problem title? "});
  const struct {
    const char* input;
    std::string console;
  } cases[] = {
      {"", banner_and_title_prompt},
      {"Test run", banner_and_title_prompt},  // a last line without its line end is not read
      {"Test run\n", banner_and_title_prompt + harness::crlf_records({" How many things are to be clustered? "})},
      {"Test run\n4\n", banner_and_title_prompt + harness::crlf_records({" How many things are to be clustered? ",
                                                                         " SIM or DIS data? "})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult run = harness::run_binary(folder_.path(), c.input);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.errors, layer_report("Attempt to read past end of file", "READ(UNIT=*,..."));
    EXPECT_EQ(run.console, c.console);
  }
}

TEST_F(RealFault, MatrixOfFourGibibytesIsRefusedAtItsOpen) {
  constexpr std::uintmax_t four_gibibytes = std::uintmax_t{1} << 32;
  fs::resize_file(path("MATRIX.DAT"), four_gibibytes);  // sparse: no blocks are written
  RunResult run = harness::run_binary(folder_.path(), worked_answers);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, system_report(EACCES, "OPEN(UNIT=3,..."));
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(fs::file_size(path("MATRIX.DAT")), four_gibibytes);
}

TEST_F(RealFault, RecordPastTheLargestLengthUnderAHugeTabSize) {
  // The first tab fills the title record with 2147483647 blanks, the
  // largest record there is; the second cannot be had. (Without the limit
  // each tab would ask for 2 GiB more.)
  RunResult run = harness::run_binary(folder_.path(), std::string(3, '\t') + "\n4\nDIS\n", "TABSIZE=2147483647");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, layer_report("Buffer allocation failed", "READ(UNIT=*,..."));
}

TEST_F(RealFault, MatrixLineOfHundredMegabytes) {
  // Row 1 runs over 100 MB: 50 MB of blanks between its two values, and a
  // second value whose 50 MB of zeros after the point add nothing.
  constexpr std::size_t half = 50'000'000;
  std::string matrix = "0" + std::string(half, ' ') + "3." + std::string(half, '0') + "\n3 0\n";
  folder_.write("MATRIX.DAT", matrix);
  RunResult run = harness::run_binary(folder_.path(), "Long line\n2\nDIS\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(read("CLUM.DAT"), harness::crlf_records({"Long line" + std::string(71, ' '), "  2", "DIS",
                                                     "  1  2    3.000"}));
  EXPECT_EQ(fs::file_size(path("MATRIX.DAT")), matrix.size());
}

}  // namespace
