// What a user gets from `cmake --install` and from the Debian package: the
// program and its manual page in the usual places, and a program there that
// still makes a whole run. Also keeps the manual page clean under the two
// man-page linters.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/tools.h"

namespace {

namespace fs = std::filesystem;

// The install and packaging tests both work from this already configured tree; `cmake --install`
// copies what is there and builds nothing, so the program must be built before these tests run.
const fs::path build_dir = UPGMA_BUILD_DIR;
const fs::path manual_page = fs::path(UPGMA_SOURCE_DIR) / "docs" / "upgma.1";

// A status of -1 means there is no exit code to report: the pipe could not be opened or the shell
// did not exit normally.
struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Wraps text as one shell word. Nothing is special inside single quotes except the quote itself,
// so each one closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
// With both overloads present a plain C string would be ambiguous, which is why callers wrap the
// command macros in std::string.
std::string quoted(const fs::path& path) { return quoted(path.string()); }

// Runs the text through the shell and waits for it to end. The redirection is appended to the
// text, so in a list joined by && it belongs to the last command only.
CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  // Reads until end of file before pclose, so a command with much output is not cut off; appending
  // by length keeps any zero bytes.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    result.output.append(chunk, got);
  }
  // pclose gives a wait status, not an exit code, so it has to be unpacked before it can be
  // compared with 0.
  int raw = pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// Four things, dissimilarities: 1 and 2 join at 2, 3 and 4 at 4, and the two
// pairs at 7.5, the mean of the four distances between them.
using harness::worked_matrix;
// One line for each of the three questions in the expected console text, in the order they are
// asked.
const std::string worked_answers = "Four points\n4\nDIS\n";
// The title's 11 characters padded with 69 blanks to a record of 80.
const std::string worked_title = "Four points" + std::string(69, ' ');

struct ExpectedFile {
  const char* name;
  std::vector<std::string> records;
};

// A joined group goes on under its lowest member's number, so the last join, of 1-2 with 3-4,
// appears as 1 and 3.
const ExpectedFile worked_files[] = {
    {"CLUM.DAT", {worked_title, "  4", "DIS", "  1  2    2.000", "  3  4    4.000", "  1  3    7.500"}},
    {"SORTED.DAT", {worked_title, "  4", "DIS", "  1  2", "  3  4", "  1  3", "  1  2  3  4"}},
    {"OUTPUT.txt",
     {worked_title,
      "", " GROUP   1 IS JOINED BY GROUP   2.   N IS   2   ITER =   1   DIS =      2.000",
      "", " GROUP   3 IS JOINED BY GROUP   4.   N IS   2   ITER =   2   DIS =      4.000",
      "", " GROUP   1 IS JOINED BY GROUP   3.   N IS   4   ITER =   3   DIS =      7.500",
      "\f", "", worked_title,
      "                     ",
      "                     ",
      "        1   2   3   4",
      "        *   *   *   *",
      "   1    *****   *   *",
      "          *     *   *",
      "   2      *     *****",
      "          *       *  ",
      "   3      *********  "}},
    {".console",
     {" Interactive cluster analysis", "", " What is the problem title? ",
      " How many things are to be clustered? ", " SIM or DIS data? ",
      "   OUTPUT STORED ON FILE <OUTPUT.TXT>.", "   DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.", ""}},
};

// Runs `program` on the worked example in a folder of its own and checks
// every file it writes and its console.
void expect_worked_example_run(const fs::path& program, const fs::path& folder) {
  fs::create_directories(folder);
  harness::write_file(folder / "MATRIX.DAT", worked_matrix);
  harness::write_file(folder / ".answers", worked_answers);
  // The program finds its files by relative name, hence the cd; `program` itself must then be an
  // absolute path. If the cd fails, && keeps the program from running elsewhere.
  CommandResult run = run_command("cd " + quoted(folder) + " && " + quoted(program) +
                                  " < .answers > .console");
  // A failed ASSERT leaves only this helper, not the calling test, so callers make this their last
  // step.
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");  // nothing on standard error
  for (const ExpectedFile& file : worked_files) {
    SCOPED_TRACE(file.name);
    const std::string expected = harness::crlf_records(file.records);
    const std::string actual = harness::read_file(folder / file.name);
    // Comparing inside EXPECT_TRUE makes a failure print just the first difference instead of both
    // whole files.
    EXPECT_TRUE(expected == actual) << harness::first_difference(expected, actual);
  }
}

TEST(Install, PutsProgramAndManualPageUnderThePrefix) {
  harness::ScratchFolder scratch;
  const fs::path prefix = scratch.path() / "prefix";
  CommandResult install = run_command(quoted(std::string(UPGMA_CMAKE_COMMAND)) + " --install " +
                                      quoted(build_dir) + " --prefix " + quoted(prefix));
  ASSERT_EQ(install.status, 0) << install.output;

  const fs::path page = prefix / "share" / "man" / "man1" / "upgma.1";
  ASSERT_TRUE(fs::exists(page)) << install.output;
  EXPECT_TRUE(harness::read_file(page) == harness::read_file(manual_page));
  expect_worked_example_run(prefix / "bin" / "upgma", scratch.path() / "run");
}

// The regular files of a package, from the listing of `dpkg-deb -c`, with
// their permission strings.
std::set<std::string> packaged_files(const std::string& listing) {
  std::set<std::string> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // Directories start with d and symbolic links with l, so neither reaches the set.
    if (line.empty() || line[0] != '-') continue;
    std::string permissions = line.substr(0, line.find(' '));
    // The path is whatever follows the last blank, so this holds only for paths without blanks. A
    // line "-rwxr-xr-x root/root ... ./usr/bin/upgma" becomes "-rwxr-xr-x ./usr/bin/upgma"; owner,
    // size and time are left out because they may vary.
    std::string path = line.substr(line.rfind(' ') + 1);
    files.insert(permissions + " " + path);
  }
  return files;
}

TEST(DebianPackage, HoldsProgramAndManualPageAndRuns) {
  harness::ScratchFolder scratch;
  const fs::path packages = scratch.path() / "packages";
  CommandResult pack =
      run_command(quoted(std::string(UPGMA_CPACK_COMMAND)) + " -G DEB --config " +
                  quoted(build_dir / "CPackConfig.cmake") + " -B " + quoted(packages));
  ASSERT_EQ(pack.status, 0) << pack.output;

  fs::path package;
  // The package's file name is not fixed here, so it is found by its extension; CPack may leave
  // its working folder beside it.
  for (const fs::directory_entry& entry : fs::directory_iterator(packages)) {
    if (entry.path().extension() == ".deb") package = entry.path();
  }
  ASSERT_FALSE(package.empty()) << pack.output;

  CommandResult listing = run_command("dpkg-deb -c " + quoted(package));
  ASSERT_EQ(listing.status, 0) << listing.output;
  const std::set<std::string> expected_files = {"-rwxr-xr-x ./usr/bin/upgma",
                                                "-rwxr-xr-x ./usr/bin/upgma-tree",
                                                "-rw-r--r-- ./usr/share/man/man1/upgma.1",
                                                "-rw-r--r-- ./usr/share/man/man1/upgma-tree.1"};
  // Comparing whole sets catches an extra file as well as a missing one or a changed permission.
  EXPECT_EQ(packaged_files(listing.output), expected_files) << listing.output;

  struct Field {
    const char* name;
    const char* value;
  };
  // Asked for a single field, dpkg-deb prints the value alone and a line end, hence the "\n" in
  // each value.
  for (const Field& field : {Field{"Package", "upgma\n"}, Field{"Section", "science\n"}}) {
    CommandResult shown = run_command("dpkg-deb -f " + quoted(package) + " " + field.name);
    EXPECT_EQ(shown.output, field.value) << field.name;
  }
  EXPECT_NE(run_command("dpkg-deb -f " + quoted(package) + " Maintainer").output, "");

  // The packaged program is stripped; it must still make the same run.
  const fs::path unpacked = scratch.path() / "unpacked";
  // Extracting with -x only unpacks the files; it installs nothing on the system and needs no root
  // rights.
  CommandResult extract = run_command("dpkg-deb -x " + quoted(package) + " " + quoted(unpacked));
  ASSERT_EQ(extract.status, 0) << extract.output;
  expect_worked_example_run(unpacked / "usr" / "bin" / "upgma", scratch.path() / "run");
}

struct Linter {
  const char* tool;
  const char* debian_package;
  // Must end in a blank, since the quoted path is appended directly.
  const char* command;  // the page's path follows
};

// Each linter prints nothing for a clean page.
const Linter linters[] = {
    {"groff", "groff-base", "groff -man -ww -z "},
    {"mandoc", "mandoc", "mandoc -Tlint "},
};

// A missing linter drops only its own check; the test counts as skipped only when neither one ran.
TEST(ManualPage, LintsClean) {
  int ran = 0;
  for (const Linter& linter : linters) {
    SCOPED_TRACE(linter.tool);
    if (!tools::available_or_fail_in_ci(tools::command_exists(linter.tool),
                                        std::string(linter.tool) + " (Debian " + linter.debian_package + ")")) {
      std::cout << "not checked: " << linter.tool << " is missing (Debian package "
                << linter.debian_package << ")\n";
      continue;
    }
    CommandResult lint = run_command(linter.command + quoted(manual_page));
    EXPECT_EQ(lint.status, 0) << lint.output;
    // Checked apart from the status because a linter can print warnings and still exit with 0.
    EXPECT_EQ(lint.output, "");
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "no man-page linter installed (Debian packages groff-base, mandoc)";
}

}  // namespace
