// The matrix files that people have, in the shapes R, pandas, numpy and
// PHYLIP write them: each gives the tree of the same matrix in upgma's own
// dat form, with the names in the file as labels; bad files are refused
// with the line and column of the fault.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "io/matrix_file.h"
#include "io/formats.h"
#include "io/numbers.h"
#include "io/proximity_input.h"
#include "support/allocation_count.h"
#include "support/harness.h"
#include "tree_support.h"
#include "support/tools.h"

namespace {

using namespace tree_test;
using io::Format;

// Five cities of eurodist, the distances in thousands of kilometres.
const std::string cities_dat =
    "0 3.313 2.963 3.175 3.339\n"
    "3.313 0 1.318 1.326 1.294\n"
    "2.963 1.318 0 0.204 0.583\n"
    "3.175 1.326 0.204 0 0.46\n"
    "3.339 1.294 0.583 0.46 0\n";
// The order is that of the rows of cities_dat. The names are matched to things by position, so a
// change of order here changes the expected trees.
const std::vector<std::string> cities = {"Athens", "Barcelona", "Brussels", "Calais", "Cherbourg"};
// These are the labels of a file whose header holds column numbers, as pandas writes them for a
// frame without names: they count from 0 and are kept as the file has them.
const std::vector<std::string> numbers_from_0 = {"0", "1", "2", "3", "4"};

// The labels serve the reference run, not the run of the case's own file, which has to find the
// same names in its content. An empty list leaves both runs to label the things by default.
struct ShapeCase {
  const char* what;
  const char* file_name;
  std::string content;
  std::vector<std::string> labels;  // empty: the file names no things
  const char* format = nullptr;     // --format; none: told from the content
};

// Every content holds the distances of cities_dat, whatever its layout. The condensed ones list
// the part above the diagonal row by row: four values for Athens, then 1.318 1.326 1.294 for
// Barcelona, 0.204 0.583 for Brussels and 0.46 for Calais, 5 * 4 / 2 = 10 in all. Digits such as
// 3.312999999999999723 give the same float as 3.313, so the merges agree to the last character.
const ShapeCase shape_cases[] = {
    {"R write.csv(as.matrix(d))", "d.csv",
     "\"\",\"Athens\",\"Barcelona\",\"Brussels\",\"Calais\",\"Cherbourg\"\n"
     "\"Athens\",0,3.313,2.963,3.175,3.339\n"
     "\"Barcelona\",3.313,0,1.318,1.326,1.294\n"
     "\"Brussels\",2.963,1.318,0,0.204,0.583\n"
     "\"Calais\",3.175,1.326,0.204,0,0.46\n"
     "\"Cherbourg\",3.339,1.294,0.583,0.46,0\n",
     cities},
    {"R write.csv on Windows, with a byte order mark", "d.csv",
     "\xEF\xBB\xBF\"\",\"Athens\",\"Barcelona\",\"Brussels\",\"Calais\",\"Cherbourg\"\r\n"
     "\"Athens\",0,3.313,2.963,3.175,3.339\r\n"
     "\"Barcelona\",3.313,0,1.318,1.326,1.294\r\n"
     "\"Brussels\",2.963,1.318,0,0.204,0.583\r\n"
     "\"Calais\",3.175,1.326,0.204,0,0.46\r\n"
     "\"Cherbourg\",3.339,1.294,0.583,0.46,0\r\n",
     cities},
    {"R write.table(as.matrix(d))", "d.txt",
     "\"Athens\" \"Barcelona\" \"Brussels\" \"Calais\" \"Cherbourg\"\n"
     "\"Athens\" 0 3.313 2.963 3.175 3.339\n"
     "\"Barcelona\" 3.313 0 1.318 1.326 1.294\n"
     "\"Brussels\" 2.963 1.318 0 0.204 0.583\n"
     "\"Calais\" 3.175 1.326 0.204 0 0.46\n"
     "\"Cherbourg\" 3.339 1.294 0.583 0.46 0\n",
     cities},
    {"R write.table(m, sep = \"\\t\", quote = FALSE)", "d.tsv",
     "Athens\tBarcelona\tBrussels\tCalais\tCherbourg\n"
     "Athens\t0\t3.313\t2.963\t3.175\t3.339\n"
     "Barcelona\t3.313\t0\t1.318\t1.326\t1.294\n"
     "Brussels\t2.963\t1.318\t0\t0.204\t0.583\n"
     "Calais\t3.175\t1.326\t0.204\t0\t0.46\n"
     "Cherbourg\t3.339\t1.294\t0.583\t0.46\t0\n",
     cities},
    {"pandas DataFrame.to_csv()", "d.csv",
     ",Athens,Barcelona,Brussels,Calais,Cherbourg\n"
     "Athens,0.0,3.313,2.963,3.175,3.339\n"
     "Barcelona,3.313,0.0,1.318,1.326,1.294\n"
     "Brussels,2.963,1.318,0.0,0.204,0.583\n"
     "Calais,3.175,1.326,0.204,0.0,0.46\n"
     "Cherbourg,3.339,1.294,0.583,0.46,0.0\n",
     cities},
    {"pandas to_csv(sep=\"\\t\") with a named index", "d.tsv",
     "city\tAthens\tBarcelona\tBrussels\tCalais\tCherbourg\n"
     "Athens\t0.0\t3.313\t2.963\t3.175\t3.339\n"
     "Barcelona\t3.313\t0.0\t1.318\t1.326\t1.294\n"
     "Brussels\t2.963\t1.318\t0.0\t0.204\t0.583\n"
     "Calais\t3.175\t1.326\t0.204\t0.0\t0.46\n"
     "Cherbourg\t3.339\t1.294\t0.583\t0.46\t0.0\n",
     cities},
    {"pandas to_csv(sep=\"\\t\") of a frame without names", "d.tsv",
     "\t0\t1\t2\t3\t4\n"
     "0\t0.0\t3.313\t2.963\t3.175\t3.339\n"
     "1\t3.313\t0.0\t1.318\t1.326\t1.294\n"
     "2\t2.963\t1.318\t0.0\t0.204\t0.583\n"
     "3\t3.175\t1.326\t0.204\t0.0\t0.46\n"
     "4\t3.339\t1.294\t0.583\t0.46\t0.0\n",
     numbers_from_0},
    {"pandas to_csv(index=False): numbered columns", "d.csv",
     "0,1,2,3,4\n"
     "0.0,3.313,2.963,3.175,3.339\n"
     "3.313,0.0,1.318,1.326,1.294\n"
     "2.963,1.318,0.0,0.204,0.583\n"
     "3.175,1.326,0.204,0.0,0.46\n"
     "3.339,1.294,0.583,0.46,0.0\n",
     numbers_from_0},
    {"numpy savetxt(f, d)", "d.txt",
     "0.000000000000000000e+00 3.312999999999999723e+00 2.963000000000000078e+00 3.174999999999999822e+00 "
     "3.339000000000000146e+00\n"
     "3.312999999999999723e+00 0.000000000000000000e+00 1.318000000000000060e+00 1.326000000000000068e+00 "
     "1.294000000000000039e+00\n"
     "2.963000000000000078e+00 1.318000000000000060e+00 0.000000000000000000e+00 2.040000000000000091e-01 "
     "5.829999999999999627e-01\n"
     "3.174999999999999822e+00 1.326000000000000068e+00 2.040000000000000091e-01 0.000000000000000000e+00 "
     "4.600000000000000200e-01\n"
     "3.339000000000000146e+00 1.294000000000000039e+00 5.829999999999999627e-01 4.600000000000000200e-01 "
     "0.000000000000000000e+00\n",
     {}},
    {"numpy savetxt(f, d, delimiter=\",\", fmt=\"%g\")", "d.csv",
     "0,3.313,2.963,3.175,3.339\n3.313,0,1.318,1.326,1.294\n2.963,1.318,0,0.204,0.583\n"
     "3.175,1.326,0.204,0,0.46\n3.339,1.294,0.583,0.46,0\n",
     {}},
    {"numpy savetxt(f, pdist(x)): condensed, a value per line", "y.txt",
     "3.312999999999999723e+00\n2.963000000000000078e+00\n3.174999999999999822e+00\n3.339000000000000146e+00\n"
     "1.318000000000000060e+00\n1.326000000000000068e+00\n1.294000000000000039e+00\n2.040000000000000091e-01\n"
     "5.829999999999999627e-01\n4.600000000000000200e-01\n",
     {}},
    {"condensed on one line", "y.txt", "3.313 2.963 3.175 3.339 1.318 1.326 1.294 0.204 0.583 0.46\n", {}},
    {"condensed, its lines of any length", "y.txt", "3.313 2.963 3.175\n3.339 1.318\n1.326 1.294 0.204 0.583\n0.46\n",
     {}, "condensed"},
    {"PHYLIP, square, strict names of 10 characters", "infile",
     "    5\n"
     "Athens    0.0000 3.3130 2.9630 3.1750 3.3390\n"
     "Barcelona 3.3130 0.0000 1.3180 1.3260 1.2940\n"
     "Brussels  2.9630 1.3180 0.0000 0.2040 0.5830\n"
     "Calais    3.1750 1.3260 0.2040 0.0000 0.4600\n"
     "Cherbourg 3.3390 1.2940 0.5830 0.4600 0.0000\n",
     cities},
    {"PHYLIP, strict names with blanks, values glued to a full name", "infile",
     "5\n"
     "New York  0.0000 3.3130 2.9630 3.1750 3.3390\n"
     "Los Angele3.3130 0.0000 1.3180 1.3260 1.2940\n"
     "Chicago   2.9630 1.3180 0.0000 0.2040 0.5830\n"
     "Houston   3.1750 1.3260 0.2040 0.0000 0.4600\n"
     "Phoenix   3.3390 1.2940 0.5830 0.4600 0.0000\n",
     {"New York", "Los Angele", "Chicago", "Houston", "Phoenix"}},
    {"PHYLIP, relaxed names, rows running on over two lines", "dist.phy",
     "5\n"
     "Athens_GR 0.0000 3.3130 2.9630\n  3.1750 3.3390\n"
     "Barcelona_ES 3.3130 0.0000 1.3180\n  1.3260 1.2940\n"
     "Brussels_BE 2.9630 1.3180 0.0000\n  0.2040 0.5830\n"
     "Calais_FR 3.1750 1.3260 0.2040\n  0.0000 0.4600\n"
     "Cherbourg_FR 3.3390 1.2940 0.5830\n  0.4600 0.0000\n",
     {"Athens_GR", "Barcelona_ES", "Brussels_BE", "Calais_FR", "Cherbourg_FR"}},
    {"PHYLIP, lower-triangular", "infile",
     "    5\n"
     "Athens\n"
     "Barcelona 3.3130\n"
     "Brussels  2.9630 1.3180\n"
     "Calais    3.1750 1.3260 0.2040\n"
     "Cherbourg 3.3390 1.2940 0.5830 0.4600\n",
     cities},
    {"R write.csv2(as.matrix(d)): semicolons, decimal commas", "d.csv",
     "\"\";\"Athens\";\"Barcelona\";\"Brussels\";\"Calais\";\"Cherbourg\"\n"
     "\"Athens\";0;3,313;2,963;3,175;3,339\n"
     "\"Barcelona\";3,313;0;1,318;1,326;1,294\n"
     "\"Brussels\";2,963;1,318;0;0,204;0,583\n"
     "\"Calais\";3,175;1,326;0,204;0;0,46\n"
     "\"Cherbourg\";3,339;1,294;0,583;0,46;0\n",
     cities},
    {"a triangle below the diagonal, one row a line", "t.txt", "3.313\n2.963 1.318\n3.175 1.326 0.204\n"
     "3.339 1.294 0.583 0.46\n", {}, "lower"},
    {"a triangle with the diagonal", "t.txt", "0\n3.313 0\n2.963 1.318 0\n3.175 1.326 0.204 0\n"
     "3.339 1.294 0.583 0.46 0\n", {}, "lower-diagonal"},
    {"PHYLIP, lower-triangular with the diagonal", "infile",
     "5\nAthens 0\nBarcelona 3.313 0\nBrussels 2.963 1.318 0\nCalais 3.175 1.326 0.204 0\n"
     "Cherbourg 3.339 1.294 0.583 0.46 0\n",
     cities, "phylip"},
    {"PHYLIP, upper-triangular: the last row a name alone", "infile",
     "5\nAthens 3.313 2.963 3.175 3.339\nBarcelona 1.318 1.326 1.294\nBrussels 0.204 0.583\nCalais 0.46\n"
     "Cherbourg\n",
     cities},
    {"PHYLIP, upper-triangular with the diagonal", "infile",
     "5\nAthens 0 3.313 2.963 3.175 3.339\nBarcelona 0 1.318 1.326 1.294\nBrussels 0 0.204 0.583\n"
     "Calais 0 0.46\nCherbourg 0\n",
     cities},
};

// The last line ends in a newline too, as in a labels file written by hand.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Both members are the whole text of an output file, so two outcomes are equal when the files are
// the same character for character.
struct Outcome {
  std::string merges;
  std::string newick;
};

// The merges and the Newick tree of `arguments` in the scratch folder, in
// single precision, where every shape's decimals (numpy's 19 digits of the
// distances of points among them) give the same floats.
Outcome outcome_of(const harness::ScratchFolder& scratch, std::vector<std::string> arguments) {
  arguments.insert(arguments.end(),
                   {"--kind", "dis", "--precision", "single", "--merges", "run.merges", "--newick", "-o", "run"});
  const TreeRun run = run_tree(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return {scratch.read("run.merges"), scratch.read("run.nwk")};
}

// The same matrix in dat form, labelled by a labels file.
Outcome reference_of(const harness::ScratchFolder& scratch, const std::vector<std::string>& labels) {
  scratch.write("reference.dat", cities_dat);
  std::vector<std::string> arguments = {"reference.dat"};
  // Without labels the option is left out altogether, so that the reference gets the same default
  // labels as a file that names nothing.
  if (!labels.empty()) {
    scratch.write("reference.labels", joined_lines(labels));
    arguments.insert(arguments.end(), {"-l", "reference.labels"});
  }
  return outcome_of(scratch, arguments);
}

TEST(TreeInput, EachShapeGivesTheTreeOfTheSameMatrixInDatForm) {
  for (const ShapeCase& c : shape_cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    // The reference runs first and in the same folder; the file of the case is written after it,
    // under a name that differs from those of the reference.
    const Outcome expected = reference_of(scratch, c.labels);
    scratch.write(c.file_name, c.content);
    std::vector<std::string> arguments = {c.file_name};
    // Most shapes are left to recognition, so they test that as well as the reading. A format is
    // named where the case states one, as for the triangles without names.
    if (c.format) arguments.insert(arguments.end(), {"--format", c.format});
    const Outcome got = outcome_of(scratch, arguments);
    EXPECT_EQ(got.merges, expected.merges);
    EXPECT_EQ(got.newick, expected.newick);
  }
}

// The reference is the cities' own tree, worked by hand: Brussels and
// Calais at 0.204, Cherbourg at (0.583 + 0.46) / 2, Barcelona at the mean
// of its three distances, Athens at the mean of its four. A leaf's length
// is half its merge's height, the float 3.1975 halved in double.
TEST(TreeInput, TheReferenceTreeIsTheCitiesOwn) {
  harness::ScratchFolder scratch;
  const Outcome reference = reference_of(scratch, cities);
  // A line gives the two clusters by their lowest member, then the size of the new cluster and its
  // height. In "3 5 3 0.5215", cluster 3 is Brussels with Calais, 5 is Cherbourg and three cities
  // are joined. The last height is (3.313 + 2.963 + 3.175 + 3.339) / 4 = 3.1975.
  EXPECT_EQ(reference.merges, "3 4 2 0.204\n3 5 3 0.5215\n2 3 4 1.3126667\n1 2 5 3.1975\n");
  // The expected length is computed from the float 3.1975f, since the nearest double to 3.1975
  // would differ in the digits printed. Only the start of the tree is compared; it shows Athens as
  // a direct child of the root.
  EXPECT_TRUE(reference.newick.starts_with("(Athens:" + core::shortest_fixed(static_cast<double>(3.1975f) / 2.0) +
                                           ",(Barcelona:"))
      << reference.newick;
}

// The message is the whole of standard error, newline included, and the extra arguments come after
// the common ones, so a case can name a format or a count.
struct BadCase {
  const char* what;
  const char* file_name;
  std::string content;
  std::string message;  // standard error
  std::vector<std::string> more = {};
};

const BadCase bad_cases[] = {
    {"NA, as R writes a missing value", "d.csv",
     "\"\",\"a\",\"b\",\"c\"\n\"a\",0,1,2\n\"b\",1,0,NA\n\"c\",2,NA,0\n",
     "upgma-tree: d.csv:3:9: 'NA' is a missing value (read as csv; --format names another)\n"},
    {"an empty field, as pandas writes NaN", "d.csv", ",a,b,c\na,0.0,1.0,2.0\nb,1.0,0.0,\nc,2.0,3.0,0.0\n",
     "upgma-tree: d.csv:3:11: an empty field, a missing value (read as csv; --format names another)\n"},
    {"a word among the values", "d.tsv", "a\tb\tc\na\t0\t1\t2\nb\t1\t0\tfar\nc\t2\t3\t0\n",
     "upgma-tree: d.tsv:3:7: 'far' is not a number (read as tsv; --format names another)\n"},
    {"a decimal comma", "d.tsv", "a\tb\tc\na\t0\t1,5\t2\nb\t1,5\t0\t3\nc\t2\t3\t0\n",
     "upgma-tree: d.tsv:2:5: '1,5' is not a number (read as tsv; --format names another)\n"},
    {"a short row", "d.csv", ",a,b,c\na,0,1,2\nb,1,0\nc,2,3,0\n",
     "upgma-tree: d.csv:3:1: the line holds 3 fields, line 2 holds 4 (read as csv; --format names another)\n"},
    {"a row too many", "d.csv", ",a,b\na,0,1\nb,1,0\nc,2,3\n",
     "upgma-tree: d.csv:2:1: row 1, named 'a', holds 2 values: a matrix of 3 rows needs 3 in each (read as csv; "
     "--format names another)\n"},
    {"a header of another length", "d.csv", ",a,b,c,d\na,0,1,2\nb,1,0,3\nc,2,3,0\n",
     "upgma-tree: d.csv:1:1: the header holds 5 fields for 3 rows of values (read as csv; --format names another)\n"},
    {"rows and columns in other orders", "d.csv", ",a,b,c\na,0,1,2\nc,1,0,3\nb,2,3,0\n",
     "upgma-tree: d.csv:3:1: row 2 is named 'c', column 2 (line 1, column 4) 'b': the rows and the columns must "
     "name the same things in the same order (read as csv; --format names another)\n"},
    {"a quote never closed", "d.csv", "\"\",\"a\",\"b\"\n\"a\",0,1\n\"b,1,0\n",
     "upgma-tree: d.csv:3:1: a quote that is never closed (read as csv; --format names another)\n"},
    {"text after a closing quote", "d.csv", "\"\",\"a\"x,\"b\"\n\"a\",0,1\n\"b\",1,0\n",
     "upgma-tree: d.csv:1:7: text after the closing quote (read as csv; --format names another)\n"},
    {"one thing", "d.csv", "\"\",\"a\"\n\"a\",0\n",
     "upgma-tree: d.csv:2:1: a matrix of 1 thing: clustering needs at least 2 (read as csv; --format names "
     "another)\n"},
    {"two things of one name", "d.csv", ",a,b,a\na,0,1,2\nb,1,0,3\na,2,3,0\n",
     "upgma-tree: d.csv:4:1: thing 3 has the label 'a' of thing 1 (line 2, column 1): labels must tell the things "
     "apart (read as csv; --format names another)\n"},
    {"an empty name", "d.csv", "\"\",\"a\",\"\",\"c\"\n\"a\",0,1,2\n\"\",1,0,3\n\"c\",2,3,0\n",
     "upgma-tree: d.csv:3:1: the label of thing 2 is empty (read as csv; --format names another)\n"},
    {"one row of dat", "m.dat", "0 1\n", "upgma-tree: m.dat: a matrix of 1 thing: clustering needs at least 2\n",
     {"--format", "dat"}},
    {"a value beyond single precision", "d.csv", "0,1e39\n1e39,0\n",
     "upgma-tree: d.csv:1:3: '1e39' is beyond the range of single precision (read as csv; --format names "
     "another)\n",
     {"--precision", "single"}},
    {"a value beyond double precision", "d.csv", "0,1e309\n1e309,0\n",
     "upgma-tree: d.csv:1:3: '1e309' is out of range (read as csv; --format names another)\n"},
    {"PHYLIP that ends in a row", "infile", "3\na 0 1 2\nb 1 0 3\nc 2 3\n",
     "upgma-tree: infile:5:1: the file ends in row 3 after 2 of its 3 values (read as phylip; --format names "
     "another)\n"},
    {"PHYLIP with a value too many", "infile", "3\na 0 1 2\nb 1 0 3 4\nc 2 3 0\n",
     "upgma-tree: infile:3:9: row 2 holds more than 3 values (read as phylip; --format names another)\n"},
    {"PHYLIP with rows beyond its count", "infile", "2\na 0 1\nb 1 0\nc 2 3\n",
     "upgma-tree: infile:4:1: the count 2 (line 1) is below the rows the file holds: line 4 holds text after the 2 "
     "rows of the matrix (read as phylip; --format names another)\n"},
    {"PHYLIP square, its count above its rows", "infile", "5\na 0 1 2 3\nb 1 0 4 5\nc 2 4 0 6\nd 3 5 6 0\n",
     "upgma-tree: infile:3:1: the count 5 (line 1) is above the rows the file holds: row 1 has 4 of its 5 values "
     "where line 3 begins with 'b', which is not a number (read as phylip; --format names another)\n"},
    {"PHYLIP square, its count below its rows", "infile", "3\na 0 1 2 3\nb 1 0 4 5\nc 2 4 0 6\nd 3 5 6 0\n",
     "upgma-tree: infile:2:9: the count 3 (line 1) is below the rows the file holds: row 1 holds 4 values (read as "
     "phylip; --format names another)\n"},
    {"PHYLIP lower, its count above its rows", "infile", "5\na\nb 1\nc 2 3\nd 4 5 6\n",
     "upgma-tree: infile:6:1: the count 5 (line 1) is above the 4 rows the file holds (read as phylip; --format "
     "names another)\n"},
    {"PHYLIP, the third data set short of its count", "infile", "2\na\nb 1\n2\na\nb 1\n3\na\nb 1\n",
     "upgma-tree: infile:10:1: data set 3: the count 3 (line 7) is above the 2 rows the file holds (read as phylip; "
     "--format names another)\n"},
    {"PHYLIP with NA", "infile", "3\na\nb 1\nc NA 3\n",
     "upgma-tree: infile:4:3: 'NA' is a missing value (read as phylip; --format names another)\n"},
    {"PHYLIP whose count is no number", "infile", "three\na 0 1 2\nb 1 0 3\nc 2 3 0\n",
     "upgma-tree: infile:1:1: 'three' is not the count of things that a PHYLIP matrix begins with\n",
     {"--format", "phylip"}},
    {"condensed of no triangular count", "y.txt", "1\n2\n3\n4\n5\n6\n7\n",
     "upgma-tree: y.txt:7:1: the file holds 7 values: a condensed matrix of n things holds n(n - 1)/2, as 6 for 4 "
     "things or 10 for 5 (read as condensed; --format names another)\n"},
    {"condensed with a word", "y.txt", "1\n2\nthree\n",
     "upgma-tree: y.txt:3:1: 'three' is not a number (read as condensed; --format names another)\n"},
    {"condensed with a word, named", "y.txt", "1\n2\nthree\n", "upgma-tree: y.txt:3:1: 'three' is not a number\n",
     {"--format", "condensed"}},
    {"a count that the file does not have", "d.csv", "0,1\n1,0\n",
     "upgma-tree: d.csv: the file holds a matrix of 2 things, not 3 (read as csv; --format names another)\n",
     {"-n", "3"}},
    {"dat told from the content", "m.txt", "0 2 6 10\n2 0 5 9\n6 5 0 x4\n10 9 4 0\n",
     "upgma-tree: m.txt:3:7: 'x4' is not a number (read as dat; --format names another)\n"},
    {"dat named", "m.txt", "0 2 6 10\n2 0 5 9\n6 5 0 x4\n10 9 4 0\n", "upgma-tree: m.txt:3:7: 'x4' is not a number\n",
     {"--format", "dat"}},
    {"a file that is not there", "other.csv", "", "upgma-tree: d.csv: no such file\n"},
};

TEST(TreeInput, BadFilesAreRefusedWithTheirPlace) {
  for (const BadCase& c : bad_cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    scratch.write(c.file_name, c.content);
    // One case writes other.csv but asks for d.csv, which gives a folder with a file in it and yet
    // not the one named. The other cases read the file they wrote.
    std::vector<std::string> arguments = {std::string(c.file_name) == "other.csv" ? "d.csv" : c.file_name, "--kind",
                                          "dis", "--newick"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const TreeRun run = run_tree(arguments);
    EXPECT_EQ(run.status, 1);
    // The text is compared in full, so any change to the wording of a message, or a second message
    // after the first, shows up here.
    EXPECT_EQ(run.err, c.message);
    // A refused matrix leaves no tree behind, not even an empty file.
    EXPECT_FALSE(scratch.exists("tree.nwk"));
  }
}

// The lines are the first line, a flag and the second line, if there is one. The flag is true in
// the two cases whose first line runs to 70000 characters or more.
struct RecognitionCase {
  io::FirstLines lines;
  Format format;
};

TEST(TreeInput, TheFirstLinesTellTheFormat) {
  // The pairs differ in as little as possible. A lone whole number before a name is the count of a
  // PHYLIP file, but a lone 3.313 before another value begins a condensed vector. Three values
  // with no line after them are condensed; three values with a second line of three are a row of a
  // square, thus dat. Names parted by blanks count as tsv, just as those parted by tabs do.
  const RecognitionCase cases[] = {
      {{"\"\",\"a\",\"b\"", false, "\"a\",0,1"}, Format::csv},
      {{"0,1.5,2", false, "1.5,0,3"}, Format::csv},
      {{"\ta\tb", false, "a\t0\t1"}, Format::tsv},
      {{"\"a\" \"b\"", false, "\"a\" 0 1"}, Format::tsv},
      {{"a b", false, "a 0 1"}, Format::tsv},
      {{"    5", false, "Athens    0.0000 3.3130"}, Format::phylip},
      {{"5", false, "Athens"}, Format::phylip},
      {{"3.313", false, "2.963"}, Format::condensed},
      {{"3.313 2.963 3.175", false, std::nullopt}, Format::condensed},
      {{"0 3.313 2.963", false, "3.313 0 1.318"}, Format::dat},
      {{"\"\";\"a\";\"b\"", false, "\"a\";0;1,5"}, Format::csv2},
      // upgma's own notation: a slash, a repeat.
      {{"0 /", false, std::nullopt}, Format::dat},
      {{"0 2*1.5", false, "1.5 0 1.5"}, Format::dat},
      // A long first row is a row of a square, not a condensed line, when
      // more lines follow it.
      {{std::string(70000, '1').replace(0, 2, "0 "), true, "1 0"}, Format::dat},
      {{"0 1.5 2 " + std::string(70000, '3'), true, std::nullopt}, Format::condensed},
  };
  for (const RecognitionCase& c : cases) {
    // The trace is cut to 40 characters because two of the first lines are tens of thousands of
    // characters long.
    SCOPED_TRACE(c.lines.first.substr(0, 40));
    EXPECT_EQ(io::recognise_format(c.lines), c.format);
  }
}

// A value and a problem exclude each other: a text that converts has an empty problem, and one
// that does not has no value.
struct ValueCase {
  const char* text;
  std::optional<float> value;
  const char* problem;
};

TEST(TreeInput, ValuesAreTheirDoubleRoundedToFloat) {
  const ValueCase cases[] = {
      {"1.5", 1.5f, ""},
      {"+2", 2.0f, ""},
      {"-0.125", -0.125f, ""},
      {"1e3", 1000.0f, ""},
      {"2.5E-1", 0.25f, ""},
      {".5", 0.5f, ""},
      {"Inf", INFINITY, ""},
      {"-inf", -INFINITY, ""},
      {"0.1", 0.1f, ""},
      {"3.4028235e38", 3.4028234663852886e38f, ""},
      {"3.4028236e38", std::nullopt, "'3.4028236e38' is beyond the range of single precision"},
      {"1e400", std::nullopt, "'1e400' is out of range"},
      {"1e+99999999999999999999", std::nullopt, "'1e+99999999999999999999' is out of range"},
      // Below the smallest double: 0, as R and numpy read it.
      {"1e-400", 0.0f, ""},
      {"-1e-400", -0.0f, ""},
      {"0.00001e-320", 0.0f, ""},
      {"100000e-330", 0.0f, ""},
      {"1e-99999999999999999999", 0.0f, ""},
      {"1e-46", 0.0f, ""},
      {"NA", std::nullopt, "'NA' is a missing value"},
      {"", std::nullopt, "an empty field, a missing value"},
      {"1,5", std::nullopt, "'1,5' is not a number"},
      {"+-1", std::nullopt, "'+-1' is not a number"},
      {"0x10", std::nullopt, "'0x10' is not a number"},
      {"1.5.2", std::nullopt, "'1.5.2' is not a number"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    const io::Conversion<float> conversion = io::convert_value<float>(c.text);
    EXPECT_EQ(conversion.value, c.value);
    EXPECT_EQ(conversion.problem, c.problem);
  }
  const io::Conversion<float> nan = io::convert_value<float>("NaN");
  ASSERT_TRUE(nan.value);
  EXPECT_TRUE(std::isnan(*nan.value));
}

// In double precision the value is the nearest double: beyond the range
// of a float too, and apart from its neighbours that one float holds.
TEST(TreeInput, ValuesInDoubleAreTheNearestDouble) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {{"0.1", 0.1},
               {"3.4028236e38", 3.4028236e38},
               {"1.00000000001", 1.00000000001},
               {"1e400", std::nullopt},
               {"3e-324", 4.9406564584124654e-324},
               {"2.4703282292062328e-324", 4.9406564584124654e-324},
               {"2.4703282292062327e-324", 0.0},
               {"1e-400", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(io::convert_value<double>(c.text).value, c.value);
  }
}

// A value that lies a hair above the midpoint of two floats: its nearest
// double is the midpoint itself, which rounds to the even float below. A
// single rounding to float would take the float above; the value is the
// one upgma's own reader gives the same text.
TEST(TreeInput, TwoRoundingsAgreeWithUpgmasReader) {
  // The text is 1 + 2^-24, the midpoint between 1 and the next float, plus 1e-29. Doubles near 1
  // are about 2.2e-16 apart, so the extra 1e-29 is lost in the first rounding. The second then
  // sees an exact tie and goes to the even float, 1.
  const char* text = "1.00000005960464477539062500001";
  float single = 0.0f;
  // from_chars rounds the decimal text once, straight to float, so it sees that the value is above
  // the midpoint and gives 1 + 2^-23. This confirms that the text really tells the two ways of
  // rounding apart.
  std::from_chars(text, text + std::strlen(text), single);
  EXPECT_EQ(single, 1.00000011920928955078125f);
  EXPECT_EQ(io::convert_value<float>(text).value, 1.0f);
  harness::ScratchFolder scratch;
  scratch.write("m.dat", std::string("0 ") + text + "\n" + text + " 0\n");
  // Cells are addressed from 1, so (1, 2) is the second value of the first row, where the text
  // stands.
  EXPECT_EQ(io::read_matrix_file("m.dat").at(1, 2), 1.0f);
}

// The labels of the file go where no labels file is named, and a labels
// file wins over them.
TEST(TreeInput, ALabelsFileTakesThePlaceOfTheFilesNames) {
  harness::ScratchFolder scratch;
  scratch.write("d.csv", ",a,b,c\na,0,1,4\nb,1,0,4\nc,4,4,0\n");
  scratch.write("names.txt", "x\ny\nz\n");
  ASSERT_EQ(run_tree({"d.csv", "--kind", "dis", "--newick"}).status, 0);
  // The leaves a and b join at height 1 and get half of it, 0.5. The root stands at 4, so c gets 2
  // and the inner branch 2 - 0.5 = 1.5.
  EXPECT_EQ(scratch.read("tree.nwk"), "((a:0.5,b:0.5):1.5,c:2);\n");
  // This run replaces the tree.nwk of the first, so the lengths stay and just the names change.
  ASSERT_EQ(run_tree({"d.csv", "--kind", "dis", "--newick", "-l", "names.txt"}).status, 0);
  EXPECT_EQ(scratch.read("tree.nwk"), "((x:0.5,y:0.5):1.5,z:2);\n");
}

// The files that R and numpy themselves write of eurodist give the tree of
// upgma's own MATRIX.DAT, and R's names are the cities' labels.
TEST(TreeInput, FilesWrittenByRAndNumpyGiveTheTreeOfTheExample) {
  const bool numpy = tools::available_or_fail_in_ci(tools::python_imports("numpy"),
                                                    "/usr/bin/python3 with numpy (Debian python3-numpy)");
  const bool r = tools::available_or_fail_in_ci(tools::command_exists("Rscript"), "Rscript (Debian r-base-core)");
  // pandas is looked for only when numpy is there, because the Python script that uses it needs
  // numpy from its first line.
  const bool pandas = numpy && tools::available_or_fail_in_ci(tools::python_imports("pandas"),
                                                             "/usr/bin/python3 with pandas (Debian python3-pandas)");
  // One of the two tools is enough: the files that can be written are compared and the rest are
  // left out.
  if (!numpy && !r) GTEST_SKIP() << "needs /usr/bin/python3 with numpy (Debian python3-numpy) or Rscript";
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  const Outcome expected = outcome_of(scratch, {"MATRIX.DAT", "-l", "labels.txt"});
  std::vector<std::pair<std::string, bool>> written;  // file, names its things
  if (numpy) {
    // The condensed file depends on scipy, whose absence the script passes over. The pandas part
    // is switched on by putting True or False into the text. Its names come from labels.txt, where
    // the first field of a line is dropped and the remainder kept whole, so names with blanks in
    // them survive.
    scratch.write("write.py",
                  "import numpy as np\n"
                  "d = np.loadtxt('MATRIX.DAT')\n"
                  "np.savetxt('numpy.txt', d)\n"
                  "np.savetxt('numpy.csv', d, delimiter=',')\n"
                  "try:\n"
                  "    from scipy.spatial.distance import squareform\n"
                  "    np.savetxt('condensed.txt', squareform(d))\n"
                  "except ImportError:\n"
                  "    pass\n"
                  "if " + std::string(pandas ? "True" : "False") + ":\n"
                  "    import pandas as pd\n"
                  "    names = [line.split(None, 1)[1].strip() for line in open('labels.txt')]\n"
                  "    pd.DataFrame(d, index=names, columns=names).to_csv('pandas.csv')\n");
    ASSERT_EQ(harness::run_command(scratch.path(), "/usr/bin/python3 write.py").status, 0);
    written.insert(written.end(), {{"numpy.txt", false}, {"numpy.csv", false}});
    // The file is there only if the script could import squareform, so its presence is what
    // decides.
    if (scratch.exists("condensed.txt")) written.push_back({"condensed.txt", false});
    if (pandas) written.push_back({"pandas.csv", true});
  }
  if (r) {
    // eurodist comes with R, so this script reads nothing from the folder. The tab in the last
    // call is what keeps unquoted city names with blanks in one field.
    scratch.write("write.R",
                  "d <- as.matrix(eurodist)\n"
                  "write.csv(d, 'r.csv')\n"
                  "write.table(d, 'r.txt')\n"
                  "write.table(d, 'r.tsv', sep = '\\t', quote = FALSE)\n");
    ASSERT_EQ(harness::run_command(scratch.path(), "Rscript write.R").status, 0);
    written.insert(written.end(), {{"r.csv", true}, {"r.txt", true}, {"r.tsv", true}});
  }
  for (const auto& [file, named] : written) {
    SCOPED_TRACE(file);
    std::vector<std::string> arguments = {file};
    // A file without names gets the labels from labels.txt, otherwise its Newick text could not
    // equal the expected one. For the others the names in the file have to do.
    if (!named) arguments.insert(arguments.end(), {"-l", "labels.txt"});
    const Outcome got = outcome_of(scratch, arguments);
    EXPECT_EQ(got.merges, expected.merges);
    EXPECT_EQ(got.newick, expected.newick);
  }
}

// A matrix beyond upgma's 100 things, its count taken from its lines.
TEST(TreeInput, AnyNumberOfThings) {
  harness::ScratchFolder scratch;
  const core::ProximityMatrix matrix = random_matrix(150, 5);
  scratch.write("big.dat", matrix_text(matrix));
  const TreeRun run = run_tree({"big.dat", "--kind", "dis", "--merges", "m.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> merges = lines_of(scratch.read("m.txt"));
  // Every merge reduces the clusters by one, so 150 things need 149 merges to become one.
  ASSERT_EQ(merges.size(), 149u);
  // The last merge joins the cluster that holds thing 1, and a cluster is called by its lowest
  // member, so the line begins with 1.
  EXPECT_TRUE(merges.back().starts_with("1 ")) << merges.back();
  // The blanks on both sides make 150 a field of its own, the size of the final cluster.
  EXPECT_NE(merges.back().find(" 150 "), std::string::npos) << merges.back();
}

}  // namespace

namespace {

// The labels and cells that the library gives the front ends, in process,
// of a file in any format but dat: doubles.
io::LabelledCells<double> labelled(const harness::ScratchFolder& scratch, const std::string& content,
                                   std::optional<Format> format = std::nullopt) {
  scratch.write("m.txt", content);
  return std::get<io::LabelledCells<double>>(io::read_labelled_matrix("m.txt", format, std::nullopt));
}

// A dat file's values are upgma's floats, every other format's the nearest
// doubles, as SciPy and R read them.
TEST(TreeInput, AMatrixIsReadInThePrecisionOfItsFormat) {
  harness::ScratchFolder scratch;
  scratch.write("MATRIX.DAT", "0 0.1\n0.1 0\n");
  const io::LabelledMatrix dat = io::read_labelled_matrix("MATRIX.DAT", std::nullopt, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<io::LabelledCells<float>>(dat));
  EXPECT_EQ(std::get<io::LabelledCells<float>>(dat).matrix.at(1, 2), 0.1f);
  for (const char* text : {"a,b\n0,0.1\n0.1,0\n", "a;b\n0;0,1\n0,1;0\n", "2\na 0 0.1\nb 0.1 0\n", "0.1\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(labelled(scratch, text).matrix.at(1, 2), 0.1);
  }
}

// A quote inside a quoted name is doubled by write.csv and pandas, escaped
// with a backslash by write.table; either way the name holds one.
TEST(TreeInput, AQuoteInANameIsReadAsItsWriterWroteIt) {
  harness::ScratchFolder scratch;
  const io::LabelledCells<double> csv = labelled(scratch, "\"\",\"a\"\"b\",\"c\"\n\"a\"\"b\",0,1\n\"c\",1,0\n");
  EXPECT_EQ(csv.labels[1], "a\"b");
  const io::LabelledCells<double> table = labelled(scratch, "\"a\\\"b\" \"c\"\n\"a\\\"b\" 0 1\n\"c\" 1 0\n");
  EXPECT_EQ(table.labels[1], "a\"b");
  EXPECT_EQ(table.matrix.at(1, 2), 1.0f);
}

// Files whose labels hold the separators and quotes, as R and pandas write
// them (the table the Python and R tests read too): each is read as its
// writer's format, with every label whole and every cell in place.
TEST(TreeInput, LabelsThatHoldSeparatorsAndQuotesAreReadAsTheirWriterWroteThem) {
  const std::vector<std::string> names = {"Smith; J.", "a,b", "say \"hi\"", "x;y,z"};
  const std::vector<double> upper = {1.5, 2, 3, 4, 5, 6.25};
  std::ifstream table(std::string(UPGMA_SOURCE_DIR) + "/rpackage/inst/tinytest/hostile_labels.tsv");
  harness::ScratchFolder scratch;
  int files = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.starts_with("#")) continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 3u) << line;
    SCOPED_TRACE(fields[0]);
    ++files;
    const io::LabelledCells<double> read = labelled(scratch, tree_test::unescaped(fields[1]));
    EXPECT_EQ(io::name_of(read.format.format), fields[2]);
    EXPECT_EQ(std::vector<std::string>(read.labels.begin() + 1, read.labels.end()), names);
    std::size_t k = 0;
    for (std::size_t r = 1; r <= 4; ++r) {
      for (std::size_t c = r + 1; c <= 4; ++c) EXPECT_EQ(read.matrix.at(r, c), upper[k++]) << r << ", " << c;
    }
  }
  EXPECT_EQ(files, 5);
}

// Two things in PHYLIP: one value on the first row's line begins a lower
// triangle with the diagonal or an upper one without it, which the second
// row tells apart; two values a square or an upper triangle with it.
TEST(TreeInput, TheSecondPhylipRowSettlesTheShapeOfTwoThings) {
  harness::ScratchFolder scratch;
  for (const char* text : {"2\na 0\nb 7 0\n", "2\na 7\nb\n", "2\na 0 7\nb 7 0\n", "2\na 0 7\nb 0\n"}) {
    SCOPED_TRACE(text);
    const io::LabelledCells<double> read = labelled(scratch, text);
    ASSERT_EQ(read.matrix.count(), 2u);
    EXPECT_EQ(read.matrix.at(1, 2), 7.0f);
    EXPECT_EQ(read.matrix.at(2, 1), 7.0f);
    EXPECT_EQ(read.labels[2], "b");
  }
}

// A text of one value, then two, is a triangle: never read as a condensed
// vector (which would make four things of three), it is read as the
// format named.
TEST(TreeInput, ATriangleIsNeverTakenForACondensedVector) {
  harness::ScratchFolder scratch;
  scratch.write("t.txt", "0\n1 0\n2 3 0\n");
  const TreeRun run = run_tree({"t.txt", "--kind", "dis", "--newick"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("t.txt:1: the first lines hold 1 and 2 values, a triangle"), std::string::npos) << run.err;
  EXPECT_EQ(labelled(scratch, "0\n1 0\n2 3 0\n", Format::lower_diagonal).matrix.count(), 3u);
  const io::LabelledCells<double> lower = labelled(scratch, "1\n2 3\n4 5 6\n", Format::lower);
  ASSERT_EQ(lower.matrix.count(), 4u);
  EXPECT_EQ(lower.matrix.at(1, 4), 4.0f);
  EXPECT_EQ(lower.matrix.at(3, 4), 6.0f);
  EXPECT_EQ(lower.matrix.at(4, 3), 6.0f);
  scratch.write("bad.txt", "1\n2 3\n4 5\n");
  EXPECT_EQ(run_tree({"bad.txt", "--kind", "dis", "--format", "lower"}).err,
            "upgma-tree: bad.txt:3:1: the line holds 2 values: line 3 of a triangle holds 3\n");
}

// The matrix is read once, so a pipe, a FIFO and standard input serve as
// a file does, in every format.
TEST(TreeInput, APipeAFifoAndStandardInputAreReadOnce) {
  harness::ScratchFolder scratch;
  scratch.write("d.csv", ",a,b,c\na,0,1,4\nb,1,0,4\nc,4,4,0\n");
  const std::string tree = "((a:0.5,b:0.5):1.5,c:2);\n";
  const std::string program = UPGMA_TREE_BINARY;
  // bash is called by name because <(...) is its own syntax, which a plain sh need not have. It
  // hands the program a path to a pipe, which cannot be rewound after the first lines have been
  // looked at.
  const harness::RunResult piped =
      harness::run_command(scratch.path(), "bash -c '" + program + " <(cat d.csv) --kind dis --newick -o p'");
  ASSERT_EQ(piped.status, 0) << piped.errors;
  EXPECT_EQ(scratch.read("p.nwk"), tree);
  // The file name "-" stands for standard input, which the last argument of run_command supplies.
  const harness::RunResult standard =
      harness::run_command(scratch.path(), program + " - --kind dis --newick -o s", scratch.read("d.csv"));
  ASSERT_EQ(standard.status, 0) << standard.errors;
  EXPECT_EQ(scratch.read("s.nwk"), tree);
  // The writer goes to the background because opening a FIFO to write waits until a reader opens
  // it too. A program that opened f a second time would wait for a writer that has already gone.
  const harness::RunResult fifo = harness::run_command(
      scratch.path(), "mkfifo f && (cat d.csv > f &) && " + program + " f --kind dis --newick -o f");
  ASSERT_EQ(fifo.status, 0) << fifo.errors;
  EXPECT_EQ(scratch.read("f.nwk"), tree);
}

// A PHYLIP file that only the strict way reads is read twice: again from
// its start when it is a file, from the bytes kept when it is a pipe. Here
// the relaxed way fails at the last row, far beyond the first bytes.
TEST(TreeInput, AStrictPhylipFileReadsTheSameFromAFileAndFromAPipe) {
  harness::ScratchFolder scratch;
  constexpr int n = 150;
  std::string text = std::to_string(n) + "\n";
  for (int r = 1; r <= n; ++r) {
    std::string name = r == n ? "last one" : "thing_" + std::to_string(1000 + r);
    name.resize(10, ' ');
    text += name;
    for (int c = 1; c <= n; ++c) text += r == c ? " 0.0000" : " " + std::to_string(1 + (r * c) % 97) + ".2500";
    text += "\n";
  }
  scratch.write("infile", text);
  const std::string program = UPGMA_TREE_BINARY;
  const harness::RunResult from_file = harness::run_command(scratch.path(), program + " infile --newick -o f");
  ASSERT_EQ(from_file.status, 0) << from_file.errors;
  const harness::RunResult piped =
      harness::run_command(scratch.path(), "bash -c '" + program + " <(cat infile) --format phylip --newick -o p'");
  ASSERT_EQ(piped.status, 0) << piped.errors;
  const std::string tree = scratch.read("f.nwk");
  EXPECT_NE(tree.find("'last one'"), std::string::npos) << tree;
  EXPECT_NE(tree.find("thing_1001"), std::string::npos) << tree;
  EXPECT_EQ(scratch.read("p.nwk"), tree);
}

// A PHYLIP file's values go into the matrix as its rows are read: neither
// its text nor a list of its values is held beside the matrix.
TEST(TreeInput, APhylipFileIsReadIntoItsMatrixAlone) {
  harness::ScratchFolder scratch;
  constexpr int n = 300;
  std::string text = std::to_string(n) + "\n";
  for (int r = 1; r <= n; ++r) {
    text += "t" + std::to_string(r);
    // Words short enough to need no memory of their own.
    for (int c = 1; c <= n; ++c) text += r == c ? " 0" : " 0.123456789" + std::to_string(100 + (r * c) % 97);
    text += "\n";
  }
  scratch.write("d.phy", text);
  const std::uint64_t before = allocations::bytes();
  const io::LabelledMatrix read = io::read_labelled_matrix("d.phy", std::nullopt, std::nullopt);
  const std::uint64_t asked = allocations::bytes() - before;
  ASSERT_EQ(std::get<io::LabelledCells<double>>(read).matrix.count(), std::size_t{n});
  const std::uint64_t matrix_bytes = n * n * sizeof(double);
  // The matrix, and a window on the text of some chunks.
  EXPECT_LT(asked, matrix_bytes + text.size() / 2) << text.size() << " bytes of text";
}

// Memory is bounded by the input's bytes: an endless device, a row of more
// fields than a square in the file could have, a count no file of its size
// bears out are refused before large memory is had.
TEST(TreeInput, InputsThatCannotBeHeldAreRefusedBeforeTheMemory) {
  harness::ScratchFolder scratch;
  // The counter is read before and after the call, and the difference is held against a bound,
  // here 1 MiB.
  std::uint64_t before = allocations::bytes();
  // The device never ends and never gives a newline, so a reader that first gathered a whole line
  // or the whole file would not come back.
  EXPECT_THROW(io::read_labelled_matrix("/dev/zero", std::nullopt, std::nullopt), io::ReadError);
  EXPECT_LT(allocations::bytes() - before, std::uint64_t{1} << 20);

  // The row is 1,000,000 times "0,", thus 2,000,000 bytes; the six bytes written after it make the
  // 2000006 of the message. A value and its separator take two bytes, so a square of 1000 fields a
  // row needs 2,000,000 bytes and one of 1001 needs 2,004,002, which is more than the file has.
  std::string row;
  for (int k = 0; k < 1'000'000; ++k) row += "0,";
  scratch.write("wide.csv", row + "0\n0,0\n");
  before = allocations::bytes();
  try {
    io::read_labelled_matrix("wide.csv", std::nullopt, std::nullopt);
    // This is reached only if the matrix was read without an exception, which the test counts as a
    // failure. The try block is used in place of EXPECT_THROW so that the message can be compared.
    ADD_FAILURE() << "read";
  } catch (const io::ReadError& error) {
    EXPECT_EQ(error.message, "the line holds more than 1001 fields, more than a square of values in 2000006 bytes has in a row");
  }
  // The bound is four times the row's length, about 8 MB. Room for a square of a million fields a
  // row would be far beyond it.
  EXPECT_LT(allocations::bytes() - before, 4 * row.size());

  scratch.write("s.dat", "0 /\n");
  try {
    // The count given, 2^32, is set against the four bytes of the file: at two bytes or more a row
    // there can be two rows at most. The slash makes short rows legal in dat, so the count cannot
    // be judged by the values on the first line.
    io::read_labelled_matrix("s.dat", Format::dat, std::size_t{1} << 32);
    ADD_FAILURE() << "read";
  } catch (const io::ReadError& error) {
    EXPECT_EQ(error.message, "4294967296 rows cannot be in 4 bytes: each takes at least 2");
  }
  // The count claims half a billion things in a file of a few bytes. Space for even one float per
  // thing would take 2 GB, so the 1 MiB bound below fails if anything is sized by the count before
  // it is checked.
  scratch.write("big.phy", "500000000\na 0\n");
  before = allocations::bytes();
  EXPECT_THROW(io::read_labelled_matrix("big.phy", std::nullopt, std::nullopt), io::ReadError);
  EXPECT_LT(allocations::bytes() - before, std::uint64_t{1} << 20);
}

// A condensed stream that never ends is refused once its values could not
// be held as a matrix, with their count, not when the memory runs out: here
// under a limit of 512 MB on the address space, whose half holds the float
// cells of a matrix of 2^25 values (in single precision, as asked).
// An endless stream, of values or of ever longer triangle lines, is
// refused where its matrix could no longer be held, here in half of an
// address space of 512 MiB.
TEST(TreeInput, AnEndlessStreamIsRefusedAtWhatCanBeHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under a limit on the address space";
#endif
  struct Case {
    const char* stream;
    const char* format;
    const char* message;
  };
  const Case cases[] = {
      {"yes 1", "condensed",
       "upgma-tree: -:33554433:1: more than 33554432 values: their matrix cannot be held in 268435456 bytes, "
       "half of the memory this process can have\n"},
      {"perl -e 'for ($s = \"1\";; $s .= \" 1\") { print \"$s\\n\" }'", "lower",
       "upgma-tree: -:8192:1: more than 8191 lines: their matrix cannot be held in 268435456 bytes, "
       "half of the memory this process can have\n"},
      {"perl -e 'for ($s = \"1\";; $s .= \" 1\") { print \"$s\\n\" }'", "lower-diagonal",
       "upgma-tree: -:8193:1: more than 8192 lines: their matrix cannot be held in 268435456 bytes, "
       "half of the memory this process can have\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    harness::ScratchFolder scratch;
    const harness::RunResult run =
        harness::run_command(scratch.path(), std::string("(ulimit -v 524288 && ") + c.stream + " | '" UPGMA_TREE_BINARY
                                                 "' - --format " + c.format + " --kind dis --precision single)");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, c.message);
  }
}

}  // namespace
