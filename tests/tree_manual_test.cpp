// The manual page of upgma-tree: clean under the man-page linters, and
// telling of every option that --help shows.

#include <gtest/gtest.h>

#include <algorithm>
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

// The page's examples on the iris distances, run as written in a folder
// that holds iris.csv: each command's output is the lines shown below it.
TEST(TreeManual, IrisExamplesPrintWhatThePageShows) {
  const std::string page = harness::read_file(manual_page);
  const std::string examples = page.substr(page.find(".SH EXAMPLES"));
  // From roff to the text a reader types and sees.
  auto plain = [](std::string line) {
    const std::pair<std::string, std::string> escapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\&", ""}, {"\\e", "\\"}};
    for (const auto& [roff, text] : escapes) {
      for (std::size_t at = line.find(roff); at != std::string::npos; at = line.find(roff, at + text.size())) {
        line.replace(at, roff.size(), text);
      }
    }
    return line;
  };
  struct Example {
    std::string command;
    std::string shown;
  };
  std::vector<Example> found;
  std::istringstream in(examples);
  bool in_example = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = plain(line);
    if (text.starts_with("$ ")) {
      found.push_back({text.substr(2), ""});
      in_example = true;
    } else if (text.starts_with(".")) {
      in_example = false;  // .EE and every other request end what a command shows
    } else if (in_example) {
      found.back().shown += text + "\n";
    }
  }
  std::erase_if(found, [](const Example& e) { return !e.command.starts_with("upgma-tree iris.csv"); });
  ASSERT_GE(found.size(), 3u);
  harness::ScratchFolder scratch;
  scratch.write("iris.csv", harness::read_file(examples_folder / "iris" / "iris.csv"));
  const std::string path = fs::path(UPGMA_TREE_BINARY).parent_path().string();
  for (const Example& example : found) {
    SCOPED_TRACE(example.command);
    // In a subshell, so that the streams' redirections take in the whole
    // pipeline.
    const harness::RunResult run =
        harness::run_command(scratch.path(), "(PATH='" + path + "':\"$PATH\"; " + example.command + ")");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console + run.errors, example.shown);
  }
}

}  // namespace
