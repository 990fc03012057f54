// Every folder under examples/ is a whole run with its expected files: the
// built program is run on a scratch copy of its MATRIX.DAT with its answers,
// and the three files it writes must match the folder's copies byte for
// byte. After a deliberate change, `make regenerate-examples` rewrites them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path examples_folder = fs::path(UPGMA_SOURCE_DIR) / "examples";
const char* const written_files[] = {"OUTPUT.txt", "CLUM.DAT", "SORTED.DAT"};

// The folders that hold a MATRIX.DAT, in name order so that the test names
// are stable.
std::vector<std::string> example_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(examples_folder)) {
    if (entry.is_directory() && fs::exists(entry.path() / "MATRIX.DAT")) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ExampleRuns : public testing::TestWithParam<std::string> {};

TEST_P(ExampleRuns, WriteTheExpectedFiles) {
  const fs::path example = examples_folder / GetParam();
  harness::ScratchFolder scratch;
  const std::string matrix = harness::read_file(example / "MATRIX.DAT");
  scratch.write("MATRIX.DAT", matrix);

  harness::RunResult run =
      harness::run_binary(scratch.path(), harness::read_file(example / "answers.txt"));

  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  for (const char* name : written_files) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(example / name))
        << "no expected " << name << " in examples/" << GetParam()
        << "; `make regenerate-examples` writes it";
    const std::string expected = harness::read_file(example / name);
    const std::string actual = scratch.read(name);
    EXPECT_TRUE(expected == actual) << harness::first_difference(expected, actual);
  }
  // A file that a run only reads is left as it was.
  EXPECT_TRUE(scratch.read("MATRIX.DAT") == matrix) << "MATRIX.DAT was changed by the run";
}

// A test name may hold only letters, digits and underscores.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRuns, testing::ValuesIn(example_names()), test_name);

}  // namespace
