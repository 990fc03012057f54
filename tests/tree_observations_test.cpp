// upgma-tree --observations: a table of observations as pandas and R write
// it, clustered by the distances of its rows, the same tree as the
// condensed file of those distances; and the refusals.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/distances.h"
#include "support/harness.h"
#include "tree_support.h"

namespace {

using tree_test::run_tree;

// Five things of three features, no two distances alike.
const std::vector<std::vector<double>> rows = {
    {1.0, 2.0, 0.5}, {1.5, 2.5, 0.0}, {4.0, 0.25, 3.0}, {0.0, 7.0, 1.0}, {3.5, 1.0, 2.75}};
// One name for each of the rows, in the same order: table_text takes names[r] for row r, and the
// first test turns names[t - 1] back into the number t. A further row needs a further name here,
// and that test's count of 5 has to grow with it.
const char* const names[] = {"a", "b", "c", "d", "e"};

// The condensed file of the rows' distances, each written with the digits
// that give back its double.
std::string condensed_text(core::DistanceMeasure measure) {
  std::vector<double> values;
  // The rows are laid end to end, three values each, to match the row count and the 3 handed to
  // condensed_distances.
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  // One cell for each pair of rows: five rows give 5 * 4 / 2 = 10.
  std::vector<double> cells(core::condensed_size(rows.size()));
  core::condensed_distances<double>({values.data(), rows.size(), 3}, measure, {}, cells, 1);
  std::string text;
  // The longest text of %.17g has 24 characters, as in -2.2250738585072014e-308, so 32 also hold
  // the line end and the closing null.
  char digits[32];
  for (const double cell : cells) {
    std::snprintf(digits, sizeof digits, "%.17g\n", cell);
    text += digits;
  }
  return text;
}

enum class Header { none, names, corner };  // corner: an empty field above the row names

// The rows as a writer of data frames writes them.
std::string table_text(const std::string& separator, Header header, bool row_names, bool quoted,
                       bool decimal_comma = false) {
  // Quotes go around column and row names only; the numbers are written bare even when quoted is
  // set.
  auto field = [&](const std::string& text) { return quoted ? "\"" + text + "\"" : text; };
  std::string text;
  // With the corner the header has as many fields as a row with its name, as in ",x,y,z" above
  // "a,1,2,0.5". Header::names together with row_names leaves the header one field short, three
  // above rows of four, which is the shape of R's write.table.
  if (header == Header::corner) text += field("") + separator;
  if (header != Header::none) text += field("x") + separator + field("y") + separator + field("z") + "\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (row_names) text += field(names[r]) + separator;
    for (std::size_t c = 0; c < 3; ++c) {
      char number[32];
      std::snprintf(number, sizeof number, "%.17g", rows[r][c]);
      std::string value = number;
      if (decimal_comma) {
        // 0.25 becomes 0,25, so a caller that asks for the decimal comma must pass a separator
        // other than the comma.
        for (char& ch : value) ch = ch == '.' ? ',' : ch;
      }
      text += value + (c < 2 ? separator : "\n");
    }
  }
  return text;
}

// The arguments must send the output to "tree" in the scratch folder, since tree.nwk is read from
// there. Runs of one test share that file, so after a failed run the text read may be an earlier
// run's tree; the check of the status is what shows it. It is an EXPECT because gtest's ASSERT
// macros cannot be used in a function that returns a value.
std::string newick_of(const harness::ScratchFolder& scratch, const std::vector<std::string>& arguments) {
  const tree_test::TreeRun run = run_tree(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  return harness::read_file(scratch.path() / "tree.nwk");
}

// The flag named tells whether the text holds row names, and so whether the tree's labels must be
// turned into numbers before it is compared.
struct WriterCase {
  const char* writer;
  std::string text;
  bool named;
};

// The trees are compared as text, character for character, so both sides run with the same
// --precision.
TEST(TreeObservations, EveryWritersTableGivesTheTreeOfItsRowsDistances) {
  const harness::ScratchFolder scratch;
  const WriterCase cases[] = {
      {"pandas to_csv", table_text(",", Header::corner, true, false), true},
      {"pandas to_csv(index=False)", table_text(",", Header::names, false, false), false},
      {"R write.csv", table_text(",", Header::corner, true, true), true},
      {"R write.table", table_text("\t", Header::names, true, true), true},
      {"R write.csv2", table_text(";", Header::corner, true, true, true), true},
      {"numpy savetxt", table_text(" ", Header::none, false, false), false},
  };
  for (const core::Metric metric : {core::Metric::euclidean, core::Metric::braycurtis}) {
    // Every metric but euclidean is called braycurtis here, so a third one in the loop needs a
    // branch of its own.
    const std::string name = metric == core::Metric::euclidean ? "euclidean" : "braycurtis";
    scratch.write("cells.txt", condensed_text({metric}));
    // Kept as a string because each table's run below writes the same tree.nwk again.
    const std::string expected = newick_of(scratch, {"--precision", "double", "cells.txt", "-o", scratch.path() / "tree"});
    for (const WriterCase& c : cases) {
      SCOPED_TRACE(std::string(c.writer) + ", " + name);
      scratch.write("table.txt", c.text);
      std::string got = newick_of(scratch, {"--observations", "--metric", name, "--precision", "double", "table.txt",
                                            "-o", scratch.path() / "tree"});
      if (c.named) {
        // A condensed file has no names, so its leaves are the numbers 1 to 5, and "a:" must
        // become "1:" to match. The colon ties the match to a label in front of a branch length.
        // The inner loop ends because the digits put in never form one of the names again.
        for (int t = 5; t >= 1; --t) {
          const std::string label = names[t - 1];
          for (std::size_t at; (at = got.find(label + ":")) != std::string::npos;) got.replace(at, label.size(), std::to_string(t));
        }
      }
      EXPECT_EQ(got, expected);
    }
  }
}

// --p reaches the distances: each exponent gives the tree of its own cells.
TEST(TreeObservations, MinkowskiTakesTheExponentOfP) {
  const harness::ScratchFolder scratch;
  scratch.write("table.csv", table_text(",", Header::names, false, false));
  // The first case gives no --p and expects the tree of exponent 2, which pins the default.
  const std::pair<std::vector<std::string>, double> cases[] = {{{}, 2.0}, {{"--p", "3"}, 3.0}, {{"--p", "0.5"}, 0.5}};
  for (const auto& [given, p] : cases) {
    SCOPED_TRACE(p);
    scratch.write("cells.txt", condensed_text({core::Metric::minkowski, p}));
    const std::string expected = newick_of(scratch, {"--precision", "double", "cells.txt", "-o", scratch.path() / "tree"});
    std::vector<std::string> arguments = {"--observations", "--metric", "minkowski", "--precision", "double"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    arguments.insert(arguments.end(), {"table.csv", "-o", scratch.path() / "tree"});
    EXPECT_EQ(newick_of(scratch, arguments), expected);
  }
}

// The first test would also pass if row names were ignored and the leaves numbered, as its
// replacement would then find nothing to change. This one requires the names themselves in the
// tree.
TEST(TreeObservations, RowNamesAreTheLabels) {
  const harness::ScratchFolder scratch;
  scratch.write("table.csv", table_text(",", Header::corner, true, false));
  const std::string newick = newick_of(scratch, {"--observations", "table.csv", "-o", scratch.path() / "tree"});
  for (const char* name : names) EXPECT_NE(newick.find(std::string(name) + ":"), std::string::npos) << newick;
}

struct RefusalCase {
  std::vector<std::string> arguments;
  std::string text;
  std::string words;
};

TEST(TreeObservations, Refusals) {
  const harness::ScratchFolder scratch;
  // Several cases sit right at a limit: 4294967296 is one more than the largest count taken, and
  // "0.5,,1" has an empty item between two good scales. In the correlation case the row 3,3,3 is
  // constant, so its variance is zero and the distance has no finite value.
  const RefusalCase cases[] = {
      {{"--metric", "cityblock"}, "1 2\n3 4\n", "--metric is for --observations"},
      {{"--observations", "--metric", "nosuch"}, "1 2\n3 4\n", "unknown metric 'nosuch'"},
      {{"--observations", "--format", "phylip"}, "1 2\n3 4\n", "--observations reads csv, csv2 or tsv"},
      {{"--observations", "--kind", "sim"}, "1 2\n3 4\n", "observations give distances"},
      {{"--observations"}, "x,y\n1,2\n3,4,5\n", "m.txt:3:1: the line holds 3 fields, line 2 holds 2"},
      {{"--observations"}, "x,y\n1,2\n3,oops\n", "m.txt:3:3:"},
      {{"--observations"}, ",x\na,1\na,2\n", "m.txt:3:1: row 2 has the name 'a' of row 1"},
      {{"--observations"}, "x,y\n1,2\n", "m.txt"},
      // The bootstrap's options.
      {{"--bootstrap", "10"}, "1 2\n3 4\n", "--bootstrap resamples the features of observations"},
      {{"--observations", "--bootstrap", "0"}, "1 2\n3 4\n", "--bootstrap needs a whole number from 1"},
      {{"--observations", "--bootstrap", "1e3"}, "1 2\n3 4\n", "--bootstrap needs a whole number from 1"},
      {{"--observations", "--bootstrap", "4294967296"}, "1 2\n3 4\n", "--bootstrap takes at most 4294967295"},
      {{"--observations", "--bootstrap", "9", "--seed", "-1"}, "1 2\n3 4\n", "--seed needs a whole number from 0"},
      {{"--observations", "--bootstrap", "9", "--scales", "0.5,0"}, "1 2\n3 4\n", "--scales needs a number above 0"},
      {{"--observations", "--bootstrap", "9", "--scales", "0.5,,1"}, "1 2\n3 4\n", "--scales needs a number above 0"},
      {{"--observations", "--bootstrap", "9", "--support", "pp"}, "1 2\n3 4\n", "--support takes au, bp, si or none"},
      {{"--observations", "--seed", "3"}, "1 2\n3 4\n", "--scales, --seed and --support are for --bootstrap"},
      {{"--observations", "--metric", "abscor"}, "1 2\n3 4\n", "--metric abscor is for --bootstrap"},
      {{"--observations", "--p", "3"}, "1 2\n3 4\n", "--p is the exponent of --metric minkowski, not of --metric euclidean"},
      {{"--observations", "--metric", "minkowski", "--p", "nan"}, "1 2\n3 4\n", "--p needs a number"},
      {{"--observations", "--metric", "minkowski", "--p", "3x"}, "1 2\n3 4\n", "--p needs a number"},
      {{"--observations", "--bootstrap", "9", "--tie-rule", "group"}, "1 2\n3 4\n", "--tie-rule group does not fit"},
      {{"--observations", "--bootstrap", "9", "--scales", "0.1"}, "x,y,z\n1,2,3\n3,5,4\n", "m.txt: the scale 0.1"},
      {{"--observations", "--bootstrap", "9"}, "x\n1\n3\n", "m.txt: the bootstrap needs at least 2 features"},
      {{"--observations", "--bootstrap", "9", "--metric", "correlation"}, "x,y,z\n1,2,3\n3,3,3\n",
       "m.txt: the distance between rows 1 and 2 is not a finite number"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.words);
    // The file must keep the name m.txt, because the expected words quote it.
    scratch.write("m.txt", c.text);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back((scratch.path() / "m.txt").string());
    arguments.insert(arguments.end(), {"-o", (scratch.path() / "tree").string()});
    const tree_test::TreeRun run = run_tree(arguments);
    EXPECT_NE(run.status, 0);
    // The words may stand anywhere in the error text, so whatever comes before m.txt in the
    // message does not matter.
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
  }
}

}  // namespace
