// Write statements: the records a layout gives for its items, and how
// records reach the console and files.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "records/records.h"
#include "support/harness.h"

namespace records {
namespace {

using harness::crlf_records;
using harness::Op;
using Item = std::variant<std::int32_t, float, Word>;

// Writes one console statement and returns the bytes that reached standard output.
std::string console_records(const char* text, const std::vector<Item>& items) {
  // Each call gets its own session, so the returned bytes come from this one statement and no
  // earlier output can mix in.
  harness::Session session;
  ParsedLayout layout = parse_layout(text);
  session.layer.begin_write(console, layout);
  // The visit hands each value over as its own type (integer, float or Word), so the item reaches
  // the layout edit with the type the case gave it. Items go in vector order, which has to match
  // the order of the edits in the layout.
  for (const Item& item : items) std::visit([&](auto value) { session.layer.write_item(value); }, item);
  session.layer.end_write();
  return session.system.console_output;
}

// Counts from 1, so integers(n) pairs with the expected text of fields(1, n).
std::vector<Item> integers(int count) {
  std::vector<Item> items;
  for (int i = 1; i <= count; ++i) items.emplace_back(std::int32_t{i});
  return items;
}

std::vector<Item> words(int count, const char* text) {
  return std::vector<Item>(static_cast<std::size_t>(count), Word::of(text));
}

// The 3-column fields of the things from..to.
std::string fields(int from, int to) {
  std::string text;
  // Pads by hand instead of through the code under test: 7 gives "  7", 40 gives " 40" and 100
  // gives "100". This holds for 1 to 999; a larger number would take more than three columns.
  for (int i = from; i <= to; ++i) text += (i < 10 ? "  " : i < 100 ? " " : "") + std::to_string(i);
  return text;
}

// Each case lists its records without line ends. An empty string stands for a record a slash ended
// with nothing in it, and the number before the opening parenthesis of a layout never shows in the
// output.
TEST(WriteStatement, RecordsOfTheProgramLayouts) {
  struct Case {
    const char* layout;
    std::vector<Item> items;
    std::vector<std::string> records;
  };
  // 8 characters and 72 blanks make 80, exactly what 20A4 takes as twenty words of four.
  const std::string title = "Test run" + std::string(72, ' ');
  std::vector<Item> title_words;
  for (int i = 0; i < 80; i += 4) title_words.emplace_back(Word::of(std::string_view(title).substr(i, 4)));
  // The 2000 layouts pin where a statement stops. After 20 integers the slash is still carried out
  // before the next I3 finds no item, so an empty record follows; after 25 the output stops inside
  // the second group, before its slash. The layout holds 100 integers, so with 120 it starts over
  // on a new record, and the slash after the 120th again leaves an empty one. In the A1 cases only
  // the first character of each word is written.
  const Case cases[] = {
      {"4000(1X,'Interactive cluster analysis')", {}, {" Interactive cluster analysis"}},
      {"4001(/,1X,'What is the problem title? ')", {}, {"", " What is the problem title? "}},
      {"4008(3X,'OUTPUT STORED ON FILE <OUTPUT.TXT>.')", {}, {"   OUTPUT STORED ON FILE <OUTPUT.TXT>."}},
      {"4240(3X,'DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.', /, '')", {},
       {"   DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.", ""}},
      {"6001(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   SIM = ',F10.3)",
       {3, 5, 2, 1, 0.5f},
       {"", " GROUP   3 IS JOINED BY GROUP   5.   N IS   2   ITER =   1   SIM =      0.500"}},
      {"6002(/, 1X, 'GROUP ', I3, ' IS JOINED BY GROUP ', I3,'.   N IS ', I3, '   ITER = ', I3, '   DIS = ',F10.3)",
       {12, 40, 10, 57, -1.25f},
       {"", " GROUP  12 IS JOINED BY GROUP  40.   N IS  10   ITER =  57   DIS =     -1.250"}},
      {"2003(2I3,1X,F8.3)", {3, 5, 0.5f}, {"  3  5    0.500"}},
      {"2003(2I3,1X,F8.3)", {12, 40, 1234.5677f}, {" 12 40 1234.568"}},
      {"6000('\f', //, 20A4)", title_words, {"\f", "", title}},
      {"6001(5X,130A1)", words(130, "*   "), {"     " + std::string(130, '*')}},
      {"6002(135A1)", words(135, "7   "), {std::string(135, '7')}},
      {"6003(1X,I3,1X,130A1)", [] { auto v = words(130, "*"); v.insert(v.begin(), std::int32_t{7}); return v; }(),
       {"   7 " + std::string(130, '*')}},
      {"2000(4(20I3,/),20I3)", integers(7), {fields(1, 7)}},
      {"2000(4(20I3,/),20I3)", integers(20), {fields(1, 20), ""}},
      {"2000(4(20I3,/),20I3)", integers(25), {fields(1, 20), fields(21, 25)}},
      {"2000(4(20I3,/),20I3)", integers(80),
       {fields(1, 20), fields(21, 40), fields(41, 60), fields(61, 80), ""}},
      {"2000(4(20I3,/),20I3)", integers(100),
       {fields(1, 20), fields(21, 40), fields(41, 60), fields(61, 80), fields(81, 100)}},
      {"2000(4(20I3,/),20I3)", integers(120),
       {fields(1, 20), fields(21, 40), fields(41, 60), fields(61, 80), fields(81, 100), fields(101, 120), ""}},
      {"3003(2I3)", integers(4), {fields(1, 2), fields(3, 4)}},
      // A position move that nothing follows adds nothing to the record.
      {"(I3, 5X)", {7}, {"  7"}},
      {"(I3, 5X, /, 2X)", {7}, {"  7", ""}},
      // Columns skipped by a move are blanks once something follows.
      {"(I1, 3X, I1)", {1, 2}, {"1   2"}},
      // A literal's trailing blanks and a word's stay in the record.
      {"(A4, 'x  ')", {Word::of("ab  ")}, {"ab  x  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(console_records(c.layout, c.items), crlf_records(c.records));
  }
}

// 1000 needs four columns of I3 and 12345.000 needs nine of F8.3, so the fields become 3 and 8
// asterisks, 11 in a row. The 7 still lands in its own I2 field.
TEST(WriteStatement, ValueTooWideForItsFieldGivesAsterisksAndGoesOn) {
  EXPECT_EQ(console_records("(I3, F8.3, I2)", {1000, 12345.0f, 7}), crlf_records({"*********** 7"}));
}

TEST(WriteStatement, ConsoleRecordsLeaveOneByOneInPiecesOfAtMost256Bytes) {
  harness::Session session;
  ParsedLayout layout = parse_layout("(600A1)");
  session.layer.begin_write(console, layout);
  for (int i = 0; i < 600; ++i) session.layer.write_item(Word::of("x"));
  session.layer.end_write();
  // A second, short statement shows that the 90 bytes left of the long record go out at its end
  // instead of waiting to be joined with the next record.
  ParsedLayout prompt = parse_layout("(' prompt')");
  session.layer.begin_write(console, prompt);
  session.layer.end_write();
  std::vector<std::size_t> sizes;
  for (const harness::Call& call : session.system.calls_of(Op::write, os::standard_output)) sizes.push_back(call.size);
  // 602 bytes of the long record: 256 + 256 + 90; then the prompt's 9.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 256, 90, 9}));
  EXPECT_EQ(session.system.console_output, std::string(600, 'x') + "\r\n prompt\r\n");
}

// The test framework builds a new fixture for each test, so no test sees files left by another.
// The folder also outlives the sessions, which are locals of the test bodies.
class FileUnit : public ::testing::Test {
 protected:
  harness::ScratchFolder folder;
};

// Writes `count` records of 135 characters (137 bytes each with CR LF).
void write_chart_lines(RecordLayer& layer, int number, int count) {
  ParsedLayout layout = parse_layout("(135A1)");
  for (int r = 0; r < count; ++r) {
    layer.begin_write(unit(number), layout);
    // The letter changes with the record, from 'a' for record 0 and back to 'a' at record 26, so a
    // lost or shifted record shows up in the content.
    for (int i = 0; i < 135; ++i) layer.write_item(Word::of(std::string(1, static_cast<char>('a' + r % 26))));
    layer.end_write();
  }
}

TEST_F(FileUnit, FilesAreWrittenInBlocksOf8192Bytes) {
  harness::Session session;
  session.layer.open_unit(7, "OUT.txt");
  write_chart_lines(session.layer, 7, 100);  // 13700 bytes
  // The descriptor is looked up while the unit is open and kept, so the writes before and after
  // the close are counted on the same file.
  int fd = session.system.fd_of("OUT.txt");
  EXPECT_EQ(session.system.calls_of(Op::write, fd).size(), 1u) << "one full block before the close";
  session.layer.close_unit(7);
  std::vector<std::size_t> sizes;
  for (const harness::Call& call : session.system.calls_of(Op::write, fd)) sizes.push_back(call.size);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8192, 13700 - 8192}));
  std::string content = folder.read("OUT.txt");
  // Stops the test here if the file is short, because substr throws when its start lies past the
  // end.
  ASSERT_EQ(content.size(), 13700u);
  // A record that straddles the block boundary is whole.
  std::size_t record = 8192 / 137;
  // 8192 / 137 is 59, and record 59 starts at byte 8083: its first 109 bytes end the first block
  // and its other 28 begin the second. Its letter is 'h', as 59 % 26 is 7.
  EXPECT_EQ(content.substr(record * 137, 137),
            std::string(135, static_cast<char>('a' + record % 26)) + "\r\n");
}

// Two records take 274 bytes, so without the cut the rest of the 50000 old bytes would still
// follow them.
TEST_F(FileUnit, FirstPhysicalWriteCutsAnOlderLongerFile) {
  folder.write("OUT.txt", std::string(50000, 'o'));
  {
    // The inner scope ends the session before the file is read back.
    harness::Session session;
    session.layer.open_unit(7, "OUT.txt");
    write_chart_lines(session.layer, 7, 2);
    session.layer.close_unit(7);
  }
  EXPECT_EQ(folder.read("OUT.txt"), std::string(135, 'a') + "\r\n" + std::string(135, 'b') + "\r\n");
}

// The counterpart of the test above: the cut belongs to the first write, so opening and closing
// alone must leave the old bytes in place.
TEST_F(FileUnit, AFileOpenedAndNeverWrittenKeepsItsContent) {
  folder.write("OLD.txt", "old content\n");
  {
    harness::Session session;
    session.layer.open_unit(2, "OLD.txt");
    session.layer.close_unit(2);
  }
  EXPECT_EQ(folder.read("OLD.txt"), "old content\n");
}

TEST_F(FileUnit, OpenCreatesAMissingFileEmptyAndTrimsTheName) {
  harness::Session session;
  session.layer.open_unit(3, "  NEW.DAT  ");
  session.layer.close_unit(3);
  session.layer.close_unit(3);  // a second close does nothing
  session.layer.close_unit(9);  // nor does the close of a unit never opened
  // The file is looked up without the blanks around the name given to open_unit.
  EXPECT_TRUE(folder.exists("NEW.DAT"));
  EXPECT_EQ(folder.read("NEW.DAT"), "");
}

TEST_F(FileUnit, AUnitCanBeConnectedAgainToAnotherFile) {
  harness::Session session;
  ParsedLayout layout = parse_layout("(I3)");
  session.layer.open_unit(2, "A.DAT");
  session.layer.begin_write(unit(2), layout);
  session.layer.write_item(1);
  session.layer.end_write();
  // The close has to put the first record in A.DAT and free number 2, so that the next open ties
  // it to B.DAT. The same parsed layout serves both statements, starting from its beginning each
  // time.
  session.layer.close_unit(2);
  session.layer.open_unit(2, "B.DAT");
  session.layer.begin_write(unit(2), layout);
  session.layer.write_item(2);
  session.layer.end_write();
  session.layer.close_unit(2);
  EXPECT_EQ(folder.read("A.DAT"), "  1\r\n");
  EXPECT_EQ(folder.read("B.DAT"), "  2\r\n");
}

}  // namespace
}  // namespace records
