// The manual page of upgma-tree: clean under the man-page linters, and
// telling of every option that --help shows.

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tree/options.h"
#include "tree_support.h"
#include "support/tools.h"

namespace {

using namespace tree_test;

const fs::path manual_page = fs::path(UPGMA_SOURCE_DIR) / "docs" / "upgma-tree.1";

std::string output_of(const std::string& command) {
  harness::ScratchFolder scratch;
  std::system((command + " > lint.out 2>&1").c_str());
  return scratch.read("lint.out");
}

TEST(TreeManual, LintsClean) {
  bool linted = false;
  if (tools::available_or_fail_in_ci(tools::command_exists("groff"), "groff (Debian groff-base)")) {
    EXPECT_EQ(output_of("groff -man -ww -z '" + manual_page.string() + "'"), "");
    linted = true;
  }
  if (tools::available_or_fail_in_ci(tools::command_exists("mandoc"), "mandoc (Debian mandoc)")) {
    EXPECT_EQ(output_of("mandoc -Tlint '" + manual_page.string() + "'"), "");
    linted = true;
  }
  if (!linted) GTEST_SKIP() << "neither groff (Debian groff-base) nor mandoc is installed";
}

// In roff an option's dashes are written \-.
TEST(TreeManual, TellsOfEveryOptionOfTheHelp) {
  const std::string page = harness::read_file(manual_page);
  const std::string help = tree::help_text();
  const std::regex option(R"((^|[\s,])(--?[a-z]+))");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2]);
  }
  // The pattern finds short and long options alike.
  EXPECT_TRUE(options.count("-k") == 1 && options.count("--orient") == 1) << testing::PrintToString(options);
  for (const std::string& name : options) {
    std::string roff;
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find(roff), std::string::npos) << name << " is not in the manual page";
  }
}

}  // namespace
