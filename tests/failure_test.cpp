// Failure reports and the dialogue's failures: three lines on standard
// error, exit status -1, and files that keep what was written before.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "records/failure_codes.h"
#include "records/failure_report.h"
#include "records/records.h"
#include "support/harness.h"

namespace {

using harness::crlf_records;
using harness::layer_report;
using harness::system_report;
using harness::run_in_process;

using harness::worked_matrix;
// Titles are written as records of 80 characters: the 8 typed here and 72 blanks.
const std::string title_record = "Test run" + std::string(72, ' ');


class RunFailure : public ::testing::Test {
 protected:
  // run_in_process is given no path, yet its files are found here, so the folder has to exist for
  // as long as the run does. Each test gets a fresh one.
  harness::ScratchFolder folder;
};

TEST_F(RunFailure, MissingMatrixIsCreatedEmptyAndEndsAtTheFirstRow) {
  // The three answers in the order of the prompts: title, number of things, kind of data.
  harness::RunResult run = run_in_process("Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.errors, layer_report("Attempt to read past end of file", "READ(UNIT=3,..."));
  EXPECT_TRUE(folder.exists("MATRIX.DAT"));
  EXPECT_EQ(folder.read("MATRIX.DAT"), "");
  // The answers are recorded as they are accepted, the count right-justified in three columns, so
  // all three are on file before the matrix is read.
  EXPECT_EQ(folder.read("CLUM.DAT"), crlf_records({title_record, "  4", "DIS"}));
  EXPECT_EQ(folder.read("OUTPUT.txt"), crlf_records({title_record}));
  // The run ends before SORTED.DAT is opened, so not even an empty file appears.
  EXPECT_FALSE(folder.exists("SORTED.DAT"));
}

TEST_F(RunFailure, StrayLetterInTheMatrix) {
  folder.write("MATRIX.DAT", harness::stray_letter_matrix);
  harness::RunResult run = run_in_process("Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  // The same READ on unit 3 as for a missing matrix; only the message tells the two failures
  // apart.
  EXPECT_EQ(run.errors, layer_report("Illegal character in numeric input", "READ(UNIT=3,..."));
  EXPECT_EQ(folder.read("OUTPUT.txt"), crlf_records({title_record}));
}

// The front ends read such a file; upgma keeps its rule.
TEST_F(RunFailure, MatrixWhoseLastLineHasNoLineEnd) {
  // Cuts off just the final newline. The numbers are complete, but a last record without its line
  // end counts as the end of the file.
  folder.write("MATRIX.DAT", worked_matrix.substr(0, worked_matrix.size() - 1));
  harness::RunResult run = run_in_process("Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.errors, layer_report("Attempt to read past end of file", "READ(UNIT=3,..."));
  EXPECT_EQ(folder.read("OUTPUT.txt"), crlf_records({title_record}));
}

TEST_F(RunFailure, EndOfConsoleInputAtEachPrompt) {
  const struct {
    const char* input;
    // Null where the title was already read: CLUM.DAT is then not checked, and OUTPUT.txt must
    // hold the new title in place of its old text.
    const char* clum;  // what CLUM.DAT holds afterwards
  } cases[] = {
      {"", "old clum\n"},
      {"Test run\n", nullptr},
      {"Test run\n4\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Written again for each case, because a run that gets past the title replaces the old
    // content.
    folder.write("CLUM.DAT", "old clum\n");
    folder.write("OUTPUT.txt", "old output\n");
    folder.write("MATRIX.DAT", worked_matrix);
    harness::RunResult run = run_in_process(c.input);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.errors, layer_report("Attempt to read past end of file", "READ(UNIT=*,..."));
    if (c.clum) {
      // Opened but never written: the files keep their earlier content.
      EXPECT_EQ(folder.read("CLUM.DAT"), c.clum);
      EXPECT_EQ(folder.read("OUTPUT.txt"), "old output\n");
    } else {
      EXPECT_EQ(folder.read("OUTPUT.txt"), crlf_records({title_record}));
    }
  }
}

TEST_F(RunFailure, MatrixThatCannotBeOpened) {
  // A folder of that name exists but cannot be opened as a file, which gives EISDIR.
  std::filesystem::create_directory(folder.path() / "MATRIX.DAT");
  harness::RunResult run = run_in_process("Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.errors, system_report(EISDIR, "OPEN(UNIT=3,..."));
  EXPECT_EQ(run.console, "") << "all opens come before the banner";
  // CLUM.DAT was opened before the matrix failed, so it exists, but no title had been read to put
  // in it.
  EXPECT_EQ(folder.read("CLUM.DAT"), "");
}

TEST_F(RunFailure, CountOutsideTwoToHundredIsRefusedBeforeItIsCopied) {
  // 1 and 101 lie just outside the range. 4294967298 is 2^32 + 2, which cut to 32 bits would pass
  // as 2, so it has to be refused while the digits are read, with a message of its own.
  for (const char* count : {"1", "0", "-3", "101", "4294967298"}) {
    SCOPED_TRACE(count);
    folder.write("MATRIX.DAT", worked_matrix);
    harness::RunResult run = run_in_process(std::string("Test run\n") + count + "\nDIS\n");
    EXPECT_EQ(run.status, -1);
    std::string message = std::string(count) == "4294967298" ? "Integer out of range in numeric input"
                                                            : "Number of things must be from 2 to 100";
    EXPECT_EQ(run.errors, layer_report(message, "READ(UNIT=*,..."));
    // Only the title: a refused count never reaches CLUM.DAT, where an accepted 4 would stand as a
    // second record.
    EXPECT_EQ(folder.read("CLUM.DAT"), crlf_records({title_record}));
    EXPECT_EQ(folder.read("OUTPUT.txt"), crlf_records({title_record}));
  }
}

TEST_F(RunFailure, WriteThatFailsIsReportedWithTheSystemsText) {
  folder.write("MATRIX.DAT", worked_matrix);
  // On Linux /dev/full can be opened, but each write to it fails with ENOSPC, so the failure comes
  // only when buffered bytes are sent out.
  std::filesystem::create_symlink("/dev/full", folder.path() / "OUTPUT.txt");
  harness::RunResult run = run_in_process("Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  // OUTPUT.txt holds less than a block when unit 2 is closed at the end of
  // the clustering run; its bytes go out when the chart closes unit 7.
  EXPECT_EQ(run.errors, system_report(ENOSPC, "CLOSE(UNIT=7,..."));
}

TEST_F(RunFailure, FailureWhileClosingForAReportReplacesTheFirst) {
  // The matrix read fails; closing the units then meets the full device.
  folder.write("MATRIX.DAT", "1 2\n");
  std::filesystem::create_symlink("/dev/full", folder.path() / "CLUM.DAT");
  harness::RunResult run = run_in_process("Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, -1);
  // The report names ENOSPC and no statement, though it was a READ that failed first: the later
  // failure takes its place.
  EXPECT_EQ(run.errors, system_report(ENOSPC));
  EXPECT_EQ(folder.read("OUTPUT.txt"), crlf_records({title_record})) << "the other units are still written out";
}

TEST(FailureReport, StatementLineNamesKindAndUnit) {
  // The unit numbers include both ends of a 32-bit int. The lowest is spelled -2147483647 - 1
  // because 2147483648 alone does not fit an int. The console prints as *.
  const struct {
    records::StatementKind kind;
    records::UnitId unit;
    const char* line;
  } cases[] = {
      {records::StatementKind::open, records::unit(3), "? OPEN(UNIT=3,...\n"},
      {records::StatementKind::close, records::unit(-12), "? CLOSE(UNIT=-12,...\n"},
      {records::StatementKind::write, records::unit(2147483647), "? WRITE(UNIT=2147483647,...\n"},
      {records::StatementKind::write, records::unit(-2147483647 - 1), "? WRITE(UNIT=-2147483648,...\n"},
      {records::StatementKind::read, records::console, "? READ(UNIT=*,...\n"},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so that its text holds one report and can be compared whole.
    harness::RecordingSystem system;
    records::Failure failure{records::FailureKind::program, records::illegal_character,
                             "Illegal character in numeric input", records::FailedStatement{c.kind, c.unit}, {}};
    records::write_failure_report(failure, system);
    EXPECT_EQ(system.errors, "? upgma Runtime Error:\n? Illegal character in numeric input\n" + std::string(c.line));
  }
}

// A failure of closing the units has no statement: two lines.
TEST(FailureReport, SystemFailureWithoutAStatement) {
  harness::RecordingSystem system;
  records::write_failure_report(
      records::Failure{records::FailureKind::system, ENOSPC, records::failure_message(ENOSPC), {}, {}}, system);
  EXPECT_EQ(system.errors, system_report(ENOSPC));
}

// Needs the built program: an exit status keeps only the low 8 bits, so the -1 seen in process
// arrives as 255.
TEST(FailureReport, TheProcessExitsWith255AndANormalRunPrintsNothingMore) {
  harness::ScratchFolder folder;
  harness::RunResult failed = harness::run_binary(folder.path(), "");
  EXPECT_EQ(failed.status, 255);
  EXPECT_EQ(failed.errors, layer_report("Attempt to read past end of file", "READ(UNIT=*,..."));
  // Written only now, after the failed run, which needed no matrix because it ended at the title
  // prompt.
  harness::write_file(folder.path() / "MATRIX.DAT", worked_matrix);
  harness::RunResult run = harness::run_binary(folder.path(), "Test run\n4\nDIS\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  // The closing message is 47 characters long with its two line ends, so this compares the very
  // end of the console text and fails if anything is printed after it.
  EXPECT_EQ(run.console.substr(run.console.size() - 47), "   DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.\r\n\r\n");
}

}  // namespace
