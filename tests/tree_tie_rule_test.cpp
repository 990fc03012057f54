// upgma-tree --tie-rule: with `group` the pairs tied at the closest value
// join at once, and the outputs show such a group as one node.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tree_support.h"

namespace tree_test {
namespace {

// 2 is as close to 1 as to 3: one node {1, 2, 3} at 1 under `group`.
constexpr const char* chain_csv =
    ",a,b,c,d\n"
    "a,0,1,3,9\n"
    "b,1,0,1,9\n"
    "c,3,1,0,9\n"
    "d,9,9,9,0\n";

TEST(TreeTieRule, GroupWritesAJoinedGroupAsOneNodeAndLeavesTheTiesNoteOut) {
  harness::ScratchFolder scratch;
  scratch.write("chain.csv", chain_csv);
  const TreeRun group = run_tree({"chain.csv", "--kind", "dis", "--tie-rule", "group", "--newick", "--merges", "m.txt"});
  ASSERT_EQ(group.status, 0) << group.err;
  EXPECT_EQ(scratch.read("tree.nwk"), "((a:0.5,b:0.5,c:0.5):4,d:4.5);\n");
  EXPECT_EQ(group.err.find("tied pairs"), std::string::npos) << group.err;
  const TreeRun last = run_tree({"chain.csv", "--kind", "dis", "--newick"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(scratch.read("tree.nwk"), "((a:1,(b:0.5,c:0.5):0.5):3.5,d:4.5);\n");
  EXPECT_NE(last.err.find("chose among tied pairs"), std::string::npos) << last.err;
}

// The OTUs of each line of a list file (label, count, the OTUs), each OTU
// as the set of its names: what no order of the input may change.
std::vector<std::set<std::set<std::string>>> otus_of(const std::string& list) {
  std::vector<std::set<std::set<std::string>>> lines;
  const std::vector<std::string> rows = lines_of(list);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::istringstream fields(rows[r]);
    std::string field;
    std::set<std::set<std::string>> otus;
    for (int f = 0; std::getline(fields, field, '\t'); ++f) {
      if (f < 2) continue;
      std::set<std::string> names;
      std::istringstream members(field);
      for (std::string name; std::getline(members, name, ',');) names.insert(name);
      otus.insert(names);
    }
    lines.push_back(otus);
  }
  return lines;
}

// The same chain as pairs, d apart: the same node and the same OTUs in
// every order of the lines.
TEST(TreeTieRule, GroupTakesPairsInAnyOrder) {
  harness::ScratchFolder scratch;
  const std::vector<std::string> orders[] = {{"a b 1", "b c 1", "a c 3"}, {"c a 3", "c b 1", "b a 1"}};
  const std::vector<std::set<std::set<std::string>>> expected = {{{"a", "b", "c"}, {"d"}}};
  for (const std::vector<std::string>& lines : orders) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    text += "d d 0\n";
    scratch.write("pairs.txt", text);
    const TreeRun run = run_tree({"pairs.txt", "--format", "pairs", "--cutoff", "9", "--tie-rule", "group",
                                  "--lists", "1", "--newick"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string newick = scratch.read("tree.nwk");
    EXPECT_EQ(std::count(newick.begin(), newick.end(), '('), 2) << newick;  // the joined node and the root
    EXPECT_EQ(otus_of(scratch.read("tree.list")), expected) << scratch.read("tree.list");
  }
}

// The shipped simulated sequences, their lines in the file's order and in
// two shuffled ones (which also number the things otherwise): the group
// rule gives the same OTUs at every height, where the last pair in scan
// order gives other counts.
TEST(TreeTieRule, TheSequencesExampleGivesTheSameOtusInEveryOrder) {
  const std::vector<std::string> lines = lines_of(harness::read_file(examples_folder / "sequences" / "seqs.dist"));
  std::vector<std::vector<std::string>> orders = {lines, lines, lines};
  std::mt19937 random(33);
  for (std::size_t o = 1; o < orders.size(); ++o) {
    for (std::size_t i = orders[o].size(); i > 1; --i) {
      std::swap(orders[o][i - 1], orders[o][std::uniform_int_distribution<std::size_t>(0, i - 1)(random)]);
    }
  }
  harness::ScratchFolder scratch;
  auto lists_of = [&](const std::vector<std::string>& order, const char* rule) {
    std::string text;
    for (const std::string& line : order) text += line + "\n";
    scratch.write("seqs.dist", text);
    const TreeRun run = run_tree({"seqs.dist", "--format", "pairs", "--cutoff", "0.05", "--lists", "0.01,0.02,0.03",
                                  "--tie-rule", rule});
    EXPECT_EQ(run.status, 0) << run.err;
    return otus_of(scratch.read("tree.list"));
  };
  const auto group = lists_of(orders[0], "group");
  ASSERT_EQ(group.size(), 3u);
  std::set<std::size_t> last_counts;
  for (const std::vector<std::string>& order : orders) {
    EXPECT_EQ(lists_of(order, "group"), group);
    last_counts.insert(lists_of(order, "last").front().size());
  }
  EXPECT_GT(last_counts.size(), 1u);
}

// The band of the joined group {a, b, c}: from its height 1 to the 3
// between a and c, across its three leaves; none under the default rule.
TEST(TreeTieRule, ThePictureDrawsAJoinedGroupsBand) {
  harness::ScratchFolder scratch;
  scratch.write("chain.csv", chain_csv);
  ASSERT_EQ(run_tree({"chain.csv", "--kind", "dis", "--tie-rule", "group", "--svg", "--orient", "top"}).status, 0);
  const std::string svg = scratch.read("tree.svg");
  const std::size_t band = svg.find("<rect class=\"band\" id=\"band-2\"");
  ASSERT_NE(band, std::string::npos) << svg;
  auto attribute = [&](const std::string& name) {
    const std::size_t at = svg.find(name + "=\"", band) + name.size() + 2;
    return std::stod(svg.substr(at, svg.find('"', at) - at));
  };
  // A rectangle of some extent both ways: along the heights from 1 to 3,
  // across the three leaves (a band that the axis cut off would be a line).
  EXPECT_GT(attribute("height"), 1.0);
  EXPECT_GT(attribute("width"), 1.0);
  ASSERT_EQ(run_tree({"chain.csv", "--kind", "dis", "--svg"}).status, 0);
  EXPECT_EQ(scratch.read("tree.svg").find("class=\"band\""), std::string::npos);
}

// A cut between two merges of one joined group splits it; a cut between
// two groups tied apart, each joined by a merge of its own, falls on a tie
// as under the default rule.
TEST(TreeTieRule, ACutInsideAJoinedGroupSaysSo) {
  const struct {
    const char* csv;
    const char* warning;
  } cases[] = {
      {chain_csv, "the cut falls inside a group that ties joined at once at 1 (merges 1 and 2)"},
      {",a,b,c,d\na,0,1,9,9\nb,1,0,9,9\nc,9,9,0,1\nd,9,9,1,0\n",
       "the cut falls on a tie: merges 1 and 2 both join at 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    harness::ScratchFolder scratch;
    scratch.write("m.csv", c.csv);
    const TreeRun run = run_tree({"m.csv", "--kind", "dis", "--tie-rule", "group", "-k", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
  }
}

TEST(TreeTieRule, RefusesWhatTheGroupRuleCannotGive) {
  struct Case {
    std::vector<std::string> arguments;
    const char* words;
  };
  const Case cases[] = {
      {{"chain.csv", "--tie-rule", "first"}, "--tie-rule takes"},
      {{"chain.csv", "--tie-rule", "group", "--ties"}, "--ties lists the choices"},
      {{"chain.csv", "--tie-rule", "group", "--limits", "legacy"}, "finite values"},
  };
  harness::ScratchFolder scratch;
  scratch.write("chain.csv", chain_csv);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const TreeRun run = run_tree(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tree_test
