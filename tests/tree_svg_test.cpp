// The dendrogram as SVG: well-formed, rendered, one text per leaf in the
// leaf order of upgma's run, and every join where the axis says its merge
// value is.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "tree_support.h"
#include "support/tools.h"

namespace {

using namespace tree_test;

// Runs upgma-tree with --svg on example and hand-made data and checks the picture by taking its
// text apart. The helpers find elements by class with regular expressions, read their attributes,
// and turn the tick labels into a map from coordinate to value, so that joins can be compared with
// merge values. A test prepares a scratch folder, runs the program, then reads the picture back,
// with the run's own CLUM.DAT, SORTED.DAT or group table as the expected side where the tree's
// structure is tested. Well-formedness and rendering are left to xmllint and rsvg-convert, and the
// leaves of a truncated tree are compared with SciPy's.
std::string attribute(const std::string& element, const std::string& name) {
  std::smatch found;
  // The blank required before the name keeps "y" from matching inside "dy", and "width" inside
  // "stroke-width". An attribute that is absent gives an empty string, the same as one with an
  // empty value; the colour tests compare with "" to say that there is no stroke.
  if (!std::regex_search(element, found, std::regex("\\s" + name + "=\"([^\"]*)\""))) return {};
  return found[1];
}

std::string unescaped(std::string text) {
  // &amp; has to come last: "&amp;lt;" stands for the text "&lt;", and replacing &amp; first would
  // turn it into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities) {
    // The search goes on after the character just put in, so nothing is decoded twice: "&amp;amp;"
    // becomes "&amp;" and stays so.
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), plain);
    }
  }
  return text;
}

// One element as text: the tag is kept raw for attribute() to search, while the content is already
// unescaped.
struct Element {
  std::string tag;      // the start tag with its attributes
  std::string content;  // text content
};

// The elements of a class in document order.
std::vector<Element> elements(const std::string& svg, const std::string& name, const std::string& kind) {
  std::vector<Element> found;
  // The closing quote after the class makes the match exact, so "leaf" does not find "leaves". An
  // element either closes itself or holds plain text up to its end tag; one with child elements is
  // not found. As [^>]* stops at the first ">", the pattern relies on attribute values without a
  // raw ">".
  const std::regex pattern("<" + name + "\\b[^>]*class=\"" + kind + "\"[^>]*?(/>|>([^<]*)</" + name + ">)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pattern); it != std::sregex_iterator(); ++it) {
    const std::string whole = (*it)[0];
    // For a self-closing element such as a path the second group takes no part in the match and
    // converts to an empty string, so its content is empty.
    found.push_back({whole.substr(0, whole.find('>') + 1), unescaped((*it)[2])});
  }
  return found;
}

// The font size of the leaves' labels, from the group that holds them.
double leaves_font_size(const std::string& svg) {
  std::smatch found;
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
  // that returns one. On a failed match the next line gives 0.
  EXPECT_TRUE(std::regex_search(svg, found, std::regex("<g class=\"leaves\" font-size=\"([^\"]*)\"")));
  return found.empty() ? 0.0 : std::stod(found[1]);
}

double size_in_mm(const std::string& svg, const std::string& name) {
  // Cutting the text at "<svg" makes the root element the first place where the attribute can be
  // found, whatever comes before it.
  const std::string value = attribute(svg.substr(svg.find("<svg")), name);
  EXPECT_TRUE(value.ends_with("mm")) << value;
  // std::stod reads the leading number and stops at the unit, so "150mm" gives 150.
  return std::stod(value);
}

// The height axis as its tick labels say: coordinate along the axis to value.
struct AxisMap {
  // Two points that fix a straight line, so the two coordinates must differ. With 4000 at
  // coordinate 20 and 0 at coordinate 100, value_at(60) is 4000 + 40 * (-4000) / 80 = 2000.
  // Coordinates outside the two points are extrapolated.
  double coordinate_a, value_a, coordinate_b, value_b;
  double value_at(double coordinate) const {
    return value_a + (coordinate - coordinate_a) * (value_b - value_a) / (coordinate_b - coordinate_a);
  }
  // The size of one coordinate unit in values, without the axis's direction; it turns a tolerance
  // in the drawing into one in merge values. In the example above it is 50.
  double value_per_unit() const { return std::fabs((value_b - value_a) / (coordinate_b - coordinate_a)); }
};

// Takes the first and last ticks in document order, the widest span on offer, so that rounding in
// the written coordinates weighs least. The axis runs along x with the root at the left and along
// y with the root at the top.
AxisMap axis_of(const std::string& svg, bool horizontal) {
  const std::vector<Element> ticks = elements(svg, "text", "tick-label");
  EXPECT_GE(ticks.size(), 2u);
  const char* along = horizontal ? "x" : "y";
  return AxisMap{std::stod(attribute(ticks.front().tag, along)), std::stod(ticks.front().content),
                 std::stod(attribute(ticks.back().tag, along)), std::stod(ticks.back().content)};
}

// The numbers of a path's data after its command letters.
std::vector<double> path_numbers(const std::string& d) {
  std::vector<double> numbers;
  std::istringstream in(d);
  for (std::string word; in >> word;) {
    // Relies on blanks between letters and numbers: "M 10 20 H 5 V 30 H 12" gives 10, 20, 5, 30,
    // 12, whereas a number glued to its letter would be dropped with it.
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) numbers.push_back(std::stod(word));
  }
  return numbers;
}

// One parameter set: an example folder, an orientation, further arguments, and a suffix for the
// test's name that tells apart sets with the same example and orientation.
struct Drawing {
  const char* example;
  const char* orient;
  std::vector<std::string> more = {};
  const char* name = "";
};
// A new entry that repeats an example and orientation needs its own suffix, as googletest refuses
// two parameter sets of the same name. "eurodist" with "left" stands here three times: bare,
// "fitted" and "14pt".
const Drawing drawings[] = {
    {"eurodist", "left"},
    {"eurodist", "top"},
    {"UScitiesD", "left"},
    {"Harman74_cor", "left"},
    {"Harman74_cor", "top"},
    {"eurodist", "left", {"--size", "150x100"}, "fitted"},
    {"Harman74_cor", "top", {"--size", "200x120", "--font-size", "8"}, "fitted_8pt"},
    {"eurodist", "left", {"--font-size", "14"}, "14pt"},
};

class TreeSvgDrawings : public testing::TestWithParam<Drawing> {};

// Takes the expected order and merge values from the files of the same run and compares them with
// the drawing by position, so it also fixes the document order of leaves and joins.
TEST_P(TreeSvgDrawings, LeavesInLeafOrderAndJoinsAtTheirMergeValues) {
  const Drawing drawing = GetParam();
  const bool horizontal = std::string(drawing.orient) == "left";
  harness::ScratchFolder scratch;
  prepare_example(scratch, drawing.example);
  std::vector<std::string> args = {"-l", "labels.txt", "--svg", "--orient", drawing.orient};
  args.insert(args.end(), drawing.more.begin(), drawing.more.end());
  TreeRun run = run_tree(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = scratch.read("tree.svg");

  const std::vector<std::string> labels = numbered_labels(scratch.read("labels.txt"));
  const std::vector<int> order = sorted_leaf_order(scratch.read("SORTED.DAT"));
  const std::vector<Element> leaves = elements(svg, "text", "leaf");
  // Stops here on a mismatch, because the loop indexes both lists with the same position.
  ASSERT_EQ(leaves.size(), order.size());
  for (std::size_t p = 0; p < order.size(); ++p) {
    // The order holds thing numbers, which index the labels directly; the position p is merely the
    // place along the drawing.
    EXPECT_EQ(leaves[p].content, labels[order[p]]) << "position " << p + 1;
    EXPECT_EQ(attribute(leaves[p].tag, "dy"), "0.35em");
  }
  // The labels' offset has to come from dy, checked above; the property must not occur anywhere in
  // the picture's text.
  EXPECT_EQ(svg.find("dominant-baseline"), std::string::npos);

  // The join of merge m: "M leftside H|V height ...": its second coordinate
  // along the height axis maps back to the merge value.
  const AxisMap axis = axis_of(svg, horizontal);
  // The first part allows for rounding in merge values, the second for 0.002 of a coordinate unit
  // in the drawing, converted to values. At 50 values per unit this is 0.0006 + 0.1 = 0.1006, so a
  // coarser axis gets a wider tolerance.
  const double tolerance = 6e-4 + 2e-3 * axis.value_per_unit();
  const std::string clum = scratch.read("CLUM.DAT");
  const std::vector<MergeRecord> records = merge_records(clum);
  const std::vector<Element> joins = elements(svg, "path", "join");
  ASSERT_EQ(joins.size(), records.size());
  for (std::size_t m = 0; m < records.size(); ++m) {
    // Ids count merges from 1, the loop from 0; joins therefore have to be written in merge order.
    EXPECT_EQ(attribute(joins[m].tag, "id"), "join-" + std::to_string(m + 1));
    const std::vector<double> numbers = path_numbers(attribute(joins[m].tag, "d"));
    // Five numbers are two for the starting point and one for each of three straight strokes. The
    // third number, index 2, is where the first stroke ends, at the height of the join.
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_NEAR(axis.value_at(numbers[2]), records[m].value, tolerance) << "merge " << m + 1;
  }
  // The first merge joins two leaves, which stand where the axis says 0 for
  // dissimilarities and 1, a thing's similarity to itself, for similarities.
  const std::vector<double> first = path_numbers(attribute(joins[0].tag, "d"));
  const double leaf_value = holds_similarities(clum) ? 1.0 : 0.0;
  // The path starts at its first child. The height axis is x for "left" and y for "top", hence the
  // first or the second number of the starting point.
  EXPECT_NEAR(axis.value_at(horizontal ? first[0] : first[1]), leaf_value, tolerance);
}

// Builds names such as "Harman74_cor_top_fitted_8pt". googletest takes only letters, digits and
// underscores here, so an argument like "--size" cannot be used as a suffix.
std::string drawing_name(const testing::TestParamInfo<Drawing>& info) {
  std::string name = std::string(info.param.example) + "_" + info.param.orient;
  return *info.param.name ? name + "_" + info.param.name : name;
}

INSTANTIATE_TEST_SUITE_P(Tree, TreeSvgDrawings, testing::ValuesIn(drawings), drawing_name);

TEST(TreeSvg, SimilaritiesHaveAReversedAxisAndSayTheirConvention) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "Harman74_cor");
  TreeRun run = run_tree({"--svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  // An exact comparison: the notice about similarities has to be there and no other message beside
  // it.
  EXPECT_EQ(run.err, "upgma-tree: similarity data: heights are 1 - similarity\n");
  const std::string svg = scratch.read("tree.svg");
  EXPECT_NE(svg.find("<title>UPGMA dendrogram: Correlations between 24 psychological tests (24 things, "
                     "similarity; heights are 1 - similarity)</title>"),
            std::string::npos);
  const std::vector<Element> titles = elements(svg, "text", "axis-title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0].content, "Similarity");
  // Root on the left, leaves on the right: similarities grow to the right,
  // dissimilarities to the left.
  const AxisMap axis = axis_of(svg, true);
  // Only the sign of the slope matters here: positive means that values grow with x.
  EXPECT_GT((axis.value_b - axis.value_a) / (axis.coordinate_b - axis.coordinate_a), 0.0);

  // The second run overwrites tree.svg in the same folder; the first picture was read before, and
  // its axis is already computed.
  prepare_example(scratch, "eurodist");
  ASSERT_EQ(run_tree({"--svg"}).status, 0);
  const std::string distances = scratch.read("tree.svg");
  // at() throws if the title is missing, which fails the test instead of reading past the end.
  EXPECT_EQ(elements(distances, "text", "axis-title").at(0).content, "Dissimilarity");
  const AxisMap distance_axis = axis_of(distances, true);
  EXPECT_LT((distance_axis.value_b - distance_axis.value_a) / (distance_axis.coordinate_b - distance_axis.coordinate_a),
            0.0);
}

// The ticks step by 1, 2 or 5 times a power of ten.
TEST(TreeSvg, TicksStepByOneTwoOrFiveTimesAPowerOfTen) {
  for (const char* example : example_names) {
    SCOPED_TRACE(example);
    harness::ScratchFolder scratch;
    prepare_example(scratch, example);
    ASSERT_EQ(run_tree({"--svg"}).status, 0);
    const std::vector<Element> ticks = elements(scratch.read("tree.svg"), "text", "tick-label");
    // Three ticks give at least two steps, without which the comparison of steps below would say
    // nothing.
    ASSERT_GE(ticks.size(), 3u);
    const double step = std::stod(ticks[1].content) - std::stod(ticks[0].content);
    // Divides the step by the power of ten at or below it: 0.2 / 0.1 = 2, 5000 / 1000 = 5. The
    // 1e-9 guards against a logarithm that falls just short of a whole number, where floor would
    // go one too low and give 10 instead of 1. The absolute value is needed because the labels may
    // fall along the axis.
    const double mantissa = std::fabs(step) / std::pow(10.0, std::floor(std::log10(std::fabs(step)) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
        << step;
    for (std::size_t k = 1; k < ticks.size(); ++k) {
      // The tolerance is relative to the step, as differences of decimal numbers read back as
      // doubles are not exact.
      EXPECT_NEAR(std::stod(ticks[k].content) - std::stod(ticks[k - 1].content), step, 1e-9 * std::fabs(step));
    }
  }
}

// With a cut, the joins inside a group and its number share the group's
// colour, the joins above the cut have none, and each group has its number.
TEST(TreeSvg, CutGroupsAreColouredAndNumbered) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  // Four groups from 21 cities: of the 20 merges the last three join groups to each other, and the
  // first 17 lie inside one.
  ASSERT_EQ(run_tree({"--svg", "-k", "4"}).status, 0);
  const std::string svg = scratch.read("tree.svg");
  const std::vector<int> groups = group_column(scratch.read("tree.groups.tsv"));
  const std::vector<MergeRecord> records = merge_records(scratch.read("CLUM.DAT"));

  std::map<int, std::string> colour_of_group;
  for (const Element& number : elements(svg, "text", "group-number")) {
    // emplace leaves an existing entry alone and reports false, which is how a number drawn twice
    // is noticed.
    EXPECT_TRUE(colour_of_group.emplace(std::stoi(number.content), attribute(number.tag, "fill")).second)
        << "group " << number.content << " numbered twice";
  }
  ASSERT_EQ(colour_of_group.size(), 4u);
  // The set drops equal colours, so four entries mean that no two groups share one.
  EXPECT_EQ(std::set<std::string>({colour_of_group[1], colour_of_group[2], colour_of_group[3], colour_of_group[4]}).size(), 4u);
  const std::vector<Element> joins = elements(svg, "path", "join");
  for (std::size_t m = 0; m < joins.size(); ++m) {
    const std::string stroke = attribute(joins[m].tag, "stroke");
    // Cutting into k groups undoes the last k - 1 merges, here 3. Change this number together with
    // the -k above.
    if (m < records.size() - 3) {
      // Both sides of a merge below the cut lie in one group, so looking up the thing it keeps is
      // enough.
      EXPECT_EQ(stroke, colour_of_group[groups[records[m].keep]]) << "merge " << m + 1;
    } else {
      EXPECT_EQ(stroke, "") << "merge " << m + 1 << " lies above the cut";
    }
  }
  EXPECT_EQ(elements(svg, "path", "cut").size(), 1u);
}

TEST(TreeSvg, LabelsAreEscapedAndGetRoomForTheLongest) {
  const std::string long_label(30, 'W');
  for (const char* orient : {"left", "top"}) {
    SCOPED_TRACE(orient);
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", worked_matrix);
    // The labels are written raw; the picture must escape them. The content compared below is
    // already unescaped, so the escaped form is looked for separately in the picture's own text.
    scratch.write("labels.txt", "<A&B>\n\"quoted\" 'too'\n" + long_label + "\nplain\n");
    TreeRun run = run_tree({"-n", "4", "--kind", "dis", "-l", "labels.txt", "--svg", "--orient", orient});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = scratch.read("tree.svg");
    const std::vector<Element> leaves = elements(svg, "text", "leaf");
    ASSERT_EQ(leaves.size(), 4u);
    EXPECT_EQ(leaves[0].content, "<A&B>");
    EXPECT_EQ(leaves[1].content, "\"quoted\" 'too'");
    EXPECT_NE(svg.find("&lt;A&amp;B&gt;"), std::string::npos);
    // Thirty W of Helvetica at the label size of 3.5 mm, from the label's
    // start to the picture's edge.
    const double needed = 30 * 0.944 * 3.5;
    const bool horizontal = std::string(orient) == "left";
    // A label runs to the right from its x with the root at the left, and downwards from its y
    // with the root at the top. Subtracting this from a size in millimetres takes one coordinate
    // unit as one millimetre.
    const double start = std::stod(attribute(leaves[2].tag, horizontal ? "x" : "y"));
    EXPECT_GE(size_in_mm(svg, horizontal ? "width" : "height") - start, needed);
  }
}

TEST(TreeSvg, IsWellFormedXml) {
  NEEDS_TOOL(tools::command_exists("xmllint"), "xmllint (Debian libxml2-utils)");
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  // The sets cover both orientations, cuts by number and by height, truncation, a fixed size, a
  // font size and a title. The title ends in "]]>", which XML forbids in text unless its ">" is
  // escaped.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "labels.txt", "--svg"}, {"--svg", "--orient", "top", "-k", "5"},
        {"--svg", "--height", "1000"}, {"--svg", "--truncate", "5", "-k", "3"},
        {"--svg", "--size", "100x80", "--orient", "top"}, {"--svg", "--font-size", "12", "-k", "14"},
        {"--svg", "--title", "A & B <c> ]]>"}}) {
    ASSERT_EQ(run_tree(args).status, 0);
    // xmllint gets a bare file name, so the current folder has to be the scratch folder. It must
    // run before the next pass of the loop, which overwrites tree.svg.
    EXPECT_EQ(std::system("xmllint --noout tree.svg"), 0);
  }
  scratch.write("MATRIX.DAT", worked_matrix);
  // Labels take the same trouble as titles: markup, both kinds of quotes, a letter beyond ASCII
  // and "]]>" alone.
  scratch.write("odd.txt", "<A&B>\n\"quoted\" 'too'\nZürich\n]]>\n");
  ASSERT_EQ(run_tree({"-n", "4", "--kind", "dis", "-l", "odd.txt", "--svg"}).status, 0);
  EXPECT_EQ(std::system("xmllint --noout tree.svg"), 0);
}

// The picture renders at the size it declares.
TEST(TreeSvg, RendersAtItsDeclaredSize) {
  NEEDS_TOOL(tools::command_exists("rsvg-convert"), "rsvg-convert (Debian librsvg2-bin)");
  for (const char* orient : {"left", "top"}) {
    SCOPED_TRACE(orient);
    harness::ScratchFolder scratch;
    prepare_example(scratch, "eurodist");
    ASSERT_EQ(run_tree({"-l", "labels.txt", "--svg", "--orient", orient, "-k", "3", "--size", "160x110"}).status, 0);
    ASSERT_EQ(std::system("rsvg-convert -d 96 -p 96 tree.svg -o tree.png"), 0);
    const std::string png = scratch.read("tree.png");
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, 4 bytes
    // each, then width and height at offsets 16 and 20. All reads below therefore lie within the
    // first 24 bytes.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Reads four bytes, highest first: 00 00 02 5D is 2 * 256 + 93 = 605. The casts matter where
    // char is signed, as a byte from 0x80 up would otherwise turn negative and set the higher
    // bits.
    auto big_endian = [&](std::size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    const std::string svg = scratch.read("tree.svg");
    // Millimetres to pixels at the 96 dpi given to rsvg-convert: 160 / 25.4 * 96 is about 604.7.
    // One pixel of tolerance covers the rounding to whole pixels.
    EXPECT_NEAR(big_endian(16), size_in_mm(svg, "width") / 25.4 * 96, 1.0);
    EXPECT_NEAR(big_endian(20), size_in_mm(svg, "height") / 25.4 * 96, 1.0);
  }
}

// The picture takes the size asked for, the labels made smaller where the
// leaves stand closer than they need, or the size that --font-size gives.
TEST(TreeSvg, AFittedPictureTakesTheSizeAsked) {
  for (const char* orient : {"left", "top"}) {
    SCOPED_TRACE(orient);
    harness::ScratchFolder scratch;
    prepare_example(scratch, "eurodist");
    ASSERT_EQ(run_tree({"-l", "labels.txt", "--svg", "--orient", orient, "--size", "150x60"}).status, 0);
    const std::string svg = scratch.read("tree.svg");
    EXPECT_NEAR(size_in_mm(svg, "width"), 150.0, 1e-3);
    EXPECT_NEAR(size_in_mm(svg, "height"), 60.0, 1e-3);
    const std::vector<Element> leaves = elements(svg, "text", "leaf");
    const char* across = std::string(orient) == "left" ? "y" : "x";
    // Leaves are written in drawing order, so the first two are neighbours and their distance is
    // the room for one label.
    const double pitch = std::stod(attribute(leaves[1].tag, across)) - std::stod(attribute(leaves[0].tag, across));
    const double font = leaves_font_size(svg);
    // 10 points are 10 * 25.4 / 72 = 3.53 mm, the upper limit when no font size is given.
    EXPECT_LE(font, 10 * 25.4 / 72 + 1e-3);
    // The same as a font size of at most 0.7 of the distance between leaves: 2.5 mm apart allows
    // 1.75 mm.
    EXPECT_LE(font * 10 / 7, pitch + 1e-3) << "labels no taller than their room";
  }
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  ASSERT_EQ(run_tree({"--svg", "--font-size", "8"}).status, 0);
  EXPECT_NEAR(leaves_font_size(scratch.read("tree.svg")), 8 * 25.4 / 72, 1e-3);
}

// --title is drawn in a row of its own above the dendrogram, which keeps
// its coordinates below it, and is the picture's title; with --size the
// row is part of the size.
TEST(TreeSvg, ATitleStandsAboveTheDendrogram) {
  for (const char* orient : {"left", "top"}) {
    SCOPED_TRACE(orient);
    harness::ScratchFolder scratch;
    prepare_example(scratch, "eurodist");
    // Separate output names keep both pictures of this orientation side by side for comparison.
    ASSERT_EQ(run_tree({"--svg", "--orient", orient, "-o", "plain"}).status, 0);
    const std::string title = "Road distances <km> & more, a title wider than the tree itself is";
    ASSERT_EQ(run_tree({"--svg", "--orient", orient, "-o", "titled", "--title", title}).status, 0);
    const std::string plain = scratch.read("plain.svg"), titled = scratch.read("titled.svg");
    const std::vector<Element> headings = elements(titled, "text", "heading");
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0].content, title);
    // Checks the escaped form in the raw text, whereas the heading above was compared after
    // unescaping.
    EXPECT_NE(titled.find("<title>Road distances &lt;km&gt; &amp; more,"), std::string::npos);
    EXPECT_TRUE(elements(plain, "text", "heading").empty());
    // The heading's row, above everything else, moved down by it below
    // the picture's margin of 6 mm.
    std::smatch moved;
    // The raw string needs its own delimiter, because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain one.
    ASSERT_TRUE(std::regex_search(titled, moved, std::regex(R"re(<g transform="translate\(0 ([0-9.]+)\)">)re")));
    const double room = std::stod(moved[1]);
    EXPECT_GT(std::stod(attribute(headings[0].tag, "y")), 6.0);
    EXPECT_LT(std::stod(attribute(headings[0].tag, "y")), 6.0 + room);
    // The height grows by exactly the shift, so the heading takes its row from new space and not
    // from the dendrogram.
    EXPECT_NEAR(size_in_mm(titled, "height"), size_in_mm(plain, "height") + room, 1e-3);
    // Wide enough for the heading: 66 characters at 12 pt.
    EXPECT_GE(size_in_mm(titled, "width"), 2 * 6.0 + 40 * 12 * 25.4 / 72 * 0.5);
    EXPECT_EQ(elements(titled, "path", "join").size(), elements(plain, "path", "join").size());

    ASSERT_EQ(run_tree({"--svg", "--orient", orient, "--size", "150x90", "--title", "Cities", "-o", "fitted"}).status, 0);
    const std::string fitted = scratch.read("fitted.svg");
    // With --size the heading must not enlarge the picture, unlike in the free-size run above.
    EXPECT_NEAR(size_in_mm(fitted, "width"), 150.0, 1e-3);
    EXPECT_NEAR(size_in_mm(fitted, "height"), 90.0, 1e-3);
  }
}

// A size too small is refused with the least that would do, and that one
// does.
TEST(TreeSvg, ASizeTooSmallSaysWhatWouldDo) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  const TreeRun refused = run_tree({"-l", "labels.txt", "--svg", "--size", "40x20"});
  EXPECT_EQ(refused.status, 1);
  const std::string start = "upgma-tree: --size 40x20 leaves no room for the tree: with these labels it needs at least ";
  ASSERT_TRUE(refused.err.starts_with(start)) << refused.err;
  // Cuts off the fixed beginning and the final newline, leaving a WIDTHxHEIGHT text that goes back
  // to --size unchanged. The message therefore has to end right after the size, and a size rounded
  // down below the real minimum would make the second run fail.
  const std::string least = refused.err.substr(start.size(), refused.err.size() - start.size() - 1);
  const TreeRun fitted = run_tree({"-l", "labels.txt", "--svg", "--size", least});
  EXPECT_EQ(fitted.status, 0) << fitted.err;
}

// The last 8 merges of 20: 9 leaves, each a city or a subtree labelled
// with its number of things, in the leaf order of upgma's run, standing
// at height 0; each join where its merge value is.
TEST(TreeSvg, TruncatedDrawsTheLastMergesWithSubtreesAsCountedLeaves) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  ASSERT_EQ(run_tree({"-l", "labels.txt", "--svg", "--truncate", "8"}).status, 0);
  const std::string svg = scratch.read("tree.svg");
  const std::vector<Element> joins = elements(svg, "path", "join");
  ASSERT_EQ(joins.size(), 8u);
  for (std::size_t k = 0; k < joins.size(); ++k) {
    // Merges keep their numbers from the whole tree: the last 8 of 20 are 13 to 20.
    EXPECT_EQ(attribute(joins[k].tag, "id"), "join-" + std::to_string(13 + k));
  }
  const std::vector<Element> leaves = elements(svg, "text", "leaf");
  ASSERT_EQ(leaves.size(), 9u);
  const std::vector<std::string> labels = numbered_labels(scratch.read("labels.txt"));
  const std::vector<int> order = sorted_leaf_order(scratch.read("SORTED.DAT"));
  // Walks the whole leaf order alongside the drawn leaves: a single city advances by one, a
  // subtree by its count.
  std::size_t position = 0, collapsed = 0;
  for (const Element& leaf : leaves) {
    if (leaf.content.starts_with("(")) {
      // For "(5)" std::stoul reads 5 and stops at the parenthesis. The names of the five cities
      // are passed over, so the next single leaf is compared with the right place.
      position += std::stoul(leaf.content.substr(1));
      ++collapsed;
    } else {
      ASSERT_LT(position, order.size());
      EXPECT_EQ(leaf.content, labels[order[position++]]);
    }
  }
  // Reaching the end exactly shows that the counts and single leaves add up to all the things.
  EXPECT_EQ(position, order.size());
  EXPECT_GT(collapsed, 0u);

  const AxisMap axis = axis_of(svg, true);
  const std::vector<MergeRecord> records = merge_records(scratch.read("CLUM.DAT"));
  for (std::size_t k = 0; k < joins.size(); ++k) {
    const std::vector<double> numbers = path_numbers(attribute(joins[k].tag, "d"));
    // Index 12 + k is merge 13 + k, as the records start at 0.
    EXPECT_NEAR(axis.value_at(numbers[2]), records[12 + k].value, 6e-4 + 2e-3 * axis.value_per_unit());
  }
}

// The leaves of a truncated tree are those that SciPy's dendrogram draws
// with truncate_mode="lastp" from the linkage of the same run.
TEST(TreeSvg, TruncatedLeavesAreThoseOfSciPysLastp) {
  NEEDS_TOOL(tools::python_imports("scipy.cluster.hierarchy"), "/usr/bin/python3 with scipy (Debian python3-scipy)");
  harness::ScratchFolder scratch;
  scratch.write("iris.csv", harness::read_file(examples_folder / "iris" / "iris.csv"));
  // 20 merges are drawn as 21 leaves. SciPy's p counts leaves, hence p=21 in the script; the two
  // numbers have to change together.
  const TreeRun run = run_tree({"iris.csv", "--kind", "dis", "--svg", "--truncate", "20", "--linkage", "z.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string drawn;
  // A newline after each leaf, the last included, matches what Python's print writes, so the two
  // texts can be compared whole, order and counts alike.
  for (const Element& leaf : elements(scratch.read("tree.svg"), "text", "leaf")) drawn += leaf.content + "\n";
  scratch.write("lastp.py",
                "import csv\n"
                "import numpy as np\n"
                "from scipy.cluster import hierarchy\n"
                "names = next(csv.reader(open('iris.csv')))[1:]\n"
                "z = np.loadtxt('z.txt')\n"
                "d = hierarchy.dendrogram(z, p=21, truncate_mode='lastp', labels=names, no_plot=True)\n"
                "print('\\n'.join(d['ivl']))\n");
  const harness::RunResult scipy = harness::run_command(scratch.path(), "/usr/bin/python3 lastp.py");
  ASSERT_EQ(scipy.status, 0) << scipy.errors;
  EXPECT_EQ(drawn, scipy.console);
}

// Without a cut nothing is coloured; with one, twelve colours stay apart
// and the thirteenth group takes the first colour again, dashed.
TEST(TreeSvg, ColoursOnlyForACutTwelveApartThenDashed) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  ASSERT_EQ(run_tree({"--svg"}).status, 0);
  const std::string plain = scratch.read("tree.svg");
  for (const Element& join : elements(plain, "path", "join")) EXPECT_EQ(attribute(join.tag, "stroke"), "");
  EXPECT_TRUE(elements(plain, "line", "group").empty());

  ASSERT_EQ(run_tree({"--svg", "-k", "16"}).status, 0);
  const std::string svg = scratch.read("tree.svg");
  std::map<int, std::pair<std::string, std::string>> stroke_of_group;  // colour, dashes
  const std::vector<Element> bars = elements(svg, "line", "group");
  const std::vector<Element> numbers = elements(svg, "text", "group-number");
  ASSERT_EQ(bars.size(), numbers.size());
  // Bars and numbers are paired by their place in the document, so both have to be written in the
  // same group order.
  for (std::size_t k = 0; k < bars.size(); ++k) {
    stroke_of_group[std::stoi(numbers[k].content)] = {attribute(bars[k].tag, "stroke"),
                                                      attribute(bars[k].tag, "stroke-dasharray")};
  }
  // Fewer than 16 entries would mean that a group number occurred twice, as the later bar replaces
  // the earlier one.
  ASSERT_EQ(stroke_of_group.size(), 16u);
  std::set<std::string> first_twelve;
  for (int group = 1; group <= 12; ++group) {
    first_twelve.insert(stroke_of_group[group].first);
    EXPECT_EQ(stroke_of_group[group].second, "") << group;
  }
  EXPECT_EQ(first_twelve.size(), 12u);
  // Group 13 is compared with 1, 14 with 2, up to 16 with 4: same colour, and only the dashes tell
  // them apart.
  for (int group = 13; group <= 16; ++group) {
    EXPECT_EQ(stroke_of_group[group].first, stroke_of_group[group - 12].first) << group;
    EXPECT_NE(stroke_of_group[group].second, "") << group;
  }
}

}  // namespace

namespace {

// The picture in the README is what the program draws today.
TEST(TreeSvg, ReadmePictureIsCurrent) {
  harness::ScratchFolder scratch;
  prepare_example(scratch, "eurodist");
  // These arguments also stand in the failure message below; keep the two alike.
  ASSERT_EQ(tree_test::run_tree({"-l", "labels.txt", "--svg", "-k", "3"}).status, 0);
  const std::string committed = harness::read_file(fs::path(UPGMA_SOURCE_DIR) / "docs" / "eurodist-tree.svg");
  // Compares every byte, so any change to the drawing needs a new picture in docs. Through
  // EXPECT_TRUE a mismatch prints the message and not both files.
  EXPECT_TRUE(scratch.read("tree.svg") == committed)
      << "docs/eurodist-tree.svg is out of date: in the folder of a run on examples/eurodist, "
         "`upgma-tree -l labels.txt --svg -k 3` draws it anew as tree.svg";
}

}  // namespace
