// Text that goes into the SVG picture is valid XML whatever bytes it came
// as: broken UTF-8 and characters that XML does not allow become U+FFFD,
// and pictures of titles and labels of random bytes are well-formed.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "tree/svg.h"
#include "io/xml_text.h"
#include "tree_support.h"
#include "support/tools.h"

namespace {

using namespace tree_test;

// Checks that text of arbitrary bytes ends up as valid XML, at three levels. Tables give exact
// results for xml_text and for the decoder that reads one character; random titles and labels go
// through svg_text in this process; and at last the programs themselves run on troublesome titles
// and labels, with xmllint as the judge of the pictures.
const std::string fffd = "\xEF\xBF\xBD";

struct XmlTextCase {
  const char* what;
  std::string bytes;
  std::string text;
};

TEST(XmlText, RepairsBrokenUtf8AndCharactersXmlRefuses) {
  // A sequence cut short but right so far gives one replacement for all its bytes, as E2 80 does;
  // a byte that cannot continue the sequence starts afresh, so E0 80 AF gives three. Literals are
  // split after an escape where the next letter is a hex digit, which would otherwise be read as
  // part of it.
  const XmlTextCase cases[] = {
      {"empty", "", ""},
      {"ASCII with markup", "a <b> & 'c'", "a <b> & 'c'"},
      {"two to four bytes", "Gen\xC3\xA8ve \xE2\x80\x93 \xF0\x9F\x98\x80", "Gen\xC3\xA8ve \xE2\x80\x93 \xF0\x9F\x98\x80"},
      {"en dash cut at the end", "1975\xE2\x80", "1975" + fffd},
      {"en dash cut before a blank", "1975\xE2\x80 Gen", "1975" + fffd + " Gen"},
      {"four bytes cut", "\xF0\x9F\x98", fffd},
      {"stray continuation bytes", "a\x80\xBF", "a" + fffd + fffd},
      {"bytes that begin nothing", "\xC0\xC1\xF5\xFF", fffd + fffd + fffd + fffd},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"lead then ASCII", "\xC3" "A", fffd + "A"},
      {"highest and edge characters kept", "\xF4\x8F\xBF\xBF \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBD",
       "\xF4\x8F\xBF\xBF \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBD"},
      {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a" + fffd + "b" + fffd},
      {"NUL, BEL, ESC", std::string("a") + '\0' + "b\a\x1B[1m", "a" + fffd + "b" + fffd + fffd + "[1m"},
      {"tab, line feed, carriage return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
      {"DEL and C1 controls are XML characters", "\x7F\xC2\x85", "\x7F\xC2\x85"},
  };
  for (const XmlTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(io::xml_text(c.bytes), c.text);
    // Running the repair twice must change nothing more, so the replacement character itself has
    // to pass.
    EXPECT_EQ(io::xml_text(c.text), c.text) << "repaired text stays as it is";
  }
}

TEST(XmlText, DecodesTheCharacterAtTheFront) {
  struct DecodeCase {
    std::string bytes;
    char32_t code;
    // How many bytes the character takes up, for broken input too: 2 for the cut E2 80, but 1 for
    // E2 followed by "(", so that the "(" is not lost.
    std::size_t length;
    bool valid;
  };
  // U+FFFE counts as valid here because it is well-formed UTF-8; that XML refuses it is a matter
  // for xml_text, tested above.
  const DecodeCase cases[] = {
      {"A", U'A', 1, true},
      {"\xC3\xA8x", U'\u00E8', 2, true},
      {"\xE2\x80\x93", U'\u2013', 3, true},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"\xEF\xBF\xBE", U'\uFFFE', 3, true},
      {"\xE2\x80", U'\uFFFD', 2, false},
      {"\xE2(", U'\uFFFD', 1, false},
      {"\xF4\x90", U'\uFFFD', 1, false},
  };
  for (const DecodeCase& c : cases) {
    const io::Utf8Character character = io::first_utf8_character(c.bytes);
    EXPECT_EQ(character.code, c.code) << c.bytes;
    EXPECT_EQ(character.length, c.length) << c.bytes;
    EXPECT_EQ(character.valid, c.valid) << c.bytes;
  }
}

// Random strings, rich in the pieces that break XML: stray and cut
// sequences, surrogates, U+FFFE, controls and markup characters.
std::string random_bytes(std::mt19937& random, std::size_t most) {
  // The NUL is built with a count, since a literal "\0" would convert to an empty string.
  static const std::string pieces[] = {
      "a", "Z", " ", "\xC3\xA8", "\xE2\x80\x93", "\xE2\x80", "\xF0\x9F\x98", "\xED\xA0\x80", "\xEF\xBF\xBE",
      "\xEF\xBF\xBF", std::string(1, '\0'), "\x1B", "\x07", "\r", "\n", "<", "&", "]]>", "\"", "'"};
  std::string bytes;
  const std::size_t length = std::uniform_int_distribution<std::size_t>(0, most)(random);
  // The length is tested before adding, so a piece of three bytes can take the result up to two
  // bytes past the length drawn.
  while (bytes.size() < length) {
    if (random() % 2 == 0) {
      bytes += static_cast<char>(random() % 256);
    } else {
      bytes += pieces[random() % std::size(pieces)];
    }
  }
  return bytes;
}

TEST(XmlText, PicturesOfRandomTitlesAndLabelsAreWellFormed) {
  NEEDS_TOOL(tools::command_exists("xmllint"), "xmllint (Debian libxml2-utils)");
  harness::ScratchFolder scratch;
  constexpr int count = 5;
  core::ProximityMatrix matrix(count);
  for (int r = 1; r <= count; ++r) {
    // Symmetric, with a zero diagonal; rows and columns count from 1.
    for (int c = 1; c <= count; ++c) matrix.at(r, c) = static_cast<float>(r == c ? 0 : r + c);
  }
  const core::HeightScale scale = core::height_scale_for(core::DataKind::dissimilarity, matrix, std::nullopt);
  // The merge loop gets a copy, and the matrix that the scale was made from stays as it is.
  core::ProximityMatrix merged = matrix;
  const core::MergeTree tree(count, core::run_merge_loop(merged, core::DataKind::dissimilarity,
                                                         core::Limits::legacy).steps);
  // A fixed seed, so a failing picture comes back when the test is run again.
  std::mt19937 random(15);
  constexpr int pictures = 200;
  for (int k = 0; k < pictures; ++k) {
    // Things count from 1, so there is one slot more and slot 0 stays empty.
    tree::Labels labels(count + 1);
    for (int t = 1; t <= count; ++t) labels[t] = random_bytes(random, 12);
    core::Cut cut = core::cut_into_groups(tree, scale, 2);
    tree::Picture picture;
    picture.orientation = k % 2 == 0 ? tree::Orientation::left : tree::Orientation::top;
    picture.title = random_bytes(random, 100);
    // Two and three have no common factor, so six pictures in a row cover both orientations with
    // and without a cut. The picture holds a pointer to the local cut, which has to live until
    // svg_text returns.
    picture.cut = k % 3 == 0 ? &cut : nullptr;
    scratch.write(std::to_string(k) + ".svg", tree::svg_text(tree, scale, labels, picture));
  }
  // One xmllint for all of them: it names each file that is not well-formed.
  EXPECT_EQ(std::system("xmllint --noout *.svg"), 0);
}

struct TitleCase {
  const char* what;
  std::string title;  // as typed into upgma
  std::string shown;  // in the picture's title
};

// The faults as they were met: upgma cuts a title at byte 80 inside a
// character or keeps control characters in it, and a labels file holds
// U+FFFE and U+FFFF; the picture of each must be well-formed and render.
TEST(XmlText, TitlesAndLabelsOfRealRunsGiveWellFormedPictures) {
  NEEDS_TOOL(tools::command_exists("xmllint"), "xmllint (Debian libxml2-utils)");
  // Without rsvg-convert the test still checks well-formedness and leaves out the rendering.
  const bool render =
      tools::available_or_fail_in_ci(tools::command_exists("rsvg-convert"), "rsvg-convert (Debian librsvg2-bin)");
  // 79 bytes long, so the first byte of the dash added below is byte 80: the cut leaves a lone E2,
  // which is shown as one U+FFFD.
  const std::string cities = "Road distances between 21 European cities in kilometres, from the atlas of 1975";
  const TitleCase cases[] = {
      {"a character cut at byte 80", cities + "\xE2\x80\x93 Gen\xC3\xA8ve", cities + fffd},
      {"control characters", std::string("Cities \x1B[1mbold\x1B[0m \a, NUL ") + '\0' + " here",
       "Cities " + fffd + "[1mbold" + fffd + "[0m " + fffd + ", NUL " + fffd + " here"},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::ScratchFolder scratch;
    scratch.write("MATRIX.DAT", harness::read_file(examples_folder / "eurodist" / "MATRIX.DAT"));
    std::string labels = "Athens \xEF\xBF\xBE\nBarcelona \xEF\xBF\xBF\n";
    // Two labels above and 19 here make the 21 that the eurodist matrix needs.
    for (int t = 3; t <= 21; ++t) labels += "city " + std::to_string(t) + "\n";
    scratch.write("labels.txt", labels);
    // The first program gets the title, the number of things and the kind as three lines;
    // upgma-tree then works in the same folder and has to show that title.
    ASSERT_EQ(harness::run_binary(scratch.path(), c.title + "\n21\nDIS\n").status, 0);
    const TreeRun run = run_tree_binary(scratch.path(), "-l labels.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::system("xmllint --noout tree.svg"), 0);
    if (render) {
      EXPECT_EQ(std::system("rsvg-convert tree.svg -o tree.png"), 0);
    }
    const std::string svg = scratch.read("tree.svg");
    // The end tag right after the character shows that nothing else of the label was left behind.
    EXPECT_NE(svg.find(">Athens " + fffd + "</text>"), std::string::npos);
    EXPECT_NE(svg.find("<title>UPGMA dendrogram: " + c.shown + " (21 things"), std::string::npos);
  }
}

}  // namespace
