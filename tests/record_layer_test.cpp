// The record layer as an object: a failed statement leaves one failure as
// a value, with its statement and where a read stood, and refuses every
// later statement; layers share nothing; the read-only open creates
// nothing; front ends can read records whole and know their lines.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "records/records.h"
#include "support/harness.h"

namespace records {
namespace {

using harness::Op;

// One write is finished and one console line is read before the statement under test, so the
// failure has an open file behind it and a line count to report. The folder is declared before the
// session and so is destroyed after it.
TEST(RecordLayer, AFailedStatementLeavesItsFailureAndRefusesTheNext) {
  harness::ScratchFolder folder;
  harness::Session session;
  const ParsedLayout layout = parse_layout("(A4)");
  session.layer.open_unit(2, "A.DAT");
  session.layer.begin_write(unit(2), layout);
  session.layer.write_item(Word::of("kept"));
  session.layer.end_write();
  // A single line: the first read takes it, and the second begin_read meets the end of the input.
  session.system.console_input = "7\n";
  std::int32_t count = 0;
  session.layer.begin_read(console, nullptr);
  session.layer.read_item(count);
  session.layer.end_read();
  EXPECT_THROW(session.layer.begin_read(console, nullptr), StatementFailed);  // no second line

  // An assertion, not an expectation, since the next line dereferences the failure.
  ASSERT_TRUE(session.layer.failure());
  const Failure& failure = *session.layer.failure();
  EXPECT_EQ(failure.kind, FailureKind::program);
  EXPECT_EQ(failure.code, read_past_end_of_file);
  EXPECT_EQ(failure.message, "Attempt to read past end of file");
  ASSERT_TRUE(failure.statement);
  EXPECT_EQ(failure.statement->kind, StatementKind::read);
  EXPECT_TRUE(failure.statement->unit.console);
  EXPECT_EQ(failure.input.value().line, 2u);
  EXPECT_EQ(session.system.errors, "") << "the layer writes no report itself";
  EXPECT_EQ(folder.read("A.DAT"), "kept\r\n") << "the failure closed the units";

  // Sticky: the next statement fails at once, without a call to the system.
  const std::size_t calls = session.system.calls.size();
  // Neither the count of logged calls may move nor B.DAT appear, so the refusal comes from the
  // layer's own state. The code checked last is still that of the first failure, not one for this
  // open.
  EXPECT_THROW(session.layer.open_unit(3, "B.DAT"), StatementFailed);
  EXPECT_EQ(session.system.calls.size(), calls);
  EXPECT_FALSE(folder.exists("B.DAT"));
  EXPECT_EQ(session.layer.failure()->code, read_past_end_of_file);
}

// Calling fail() gives the failure the same shape as a failed statement: the message follows from
// the code, while the statement kind and the unit are those passed in.
TEST(RecordLayer, AStageFailsWithItsCodeAsAStatementWould) {
  harness::ScratchFolder folder;
  harness::Session session;
  session.layer.open_unit(3, "H.DAT");
  EXPECT_THROW(session.layer.fail(inconsistent_history, StatementKind::read, unit(3)), StatementFailed);
  const Failure& failure = session.layer.failure().value();
  EXPECT_EQ(failure.kind, FailureKind::program);
  EXPECT_EQ(failure.message, "Merge history is inconsistent");
  EXPECT_EQ(failure.statement->kind, StatementKind::read);
  EXPECT_EQ(failure.statement->unit.number, 3);
  EXPECT_FALSE(failure.input) << "no read stood anywhere";
  // The last call logged is a close, so fail() closes the open unit just as a failed statement
  // does.
  EXPECT_EQ(session.system.calls.back().op, Op::close);
}

// The directory standing under the unit's name makes the open fail with EISDIR. For a system
// failure the code is the errno value itself, and the kind tells it apart from the layer's own
// codes.
TEST(RecordLayer, SystemFailuresCarryTheSystemsNumberAndText) {
  harness::ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "DIR.DAT");
  harness::Session session;
  EXPECT_THROW(session.layer.open_unit(3, "DIR.DAT"), StatementFailed);
  const Failure& failure = session.layer.failure().value();
  EXPECT_EQ(failure.kind, FailureKind::system);
  EXPECT_EQ(failure.code, EISDIR);
  EXPECT_EQ(failure.message, failure_message(EISDIR));
  EXPECT_EQ(failure.statement->kind, StatementKind::open);
}

// Lines and columns count from 1, columns after tabs are expanded. A read that met the end of the
// data has column 0 and an empty value instead, and unended_line tells whether characters without
// a line end were left there.
struct PlaceCase {
  const char* input;
  int reals;  // free-form real items of one statement; 0: one "(I3)" integer
  int code;
  std::size_t line;
  std::size_t column;
  const char* value;
  bool unended_line;
};

TEST(RecordLayer, AFailedReadTellsWhereItStood) {
  const PlaceCase cases[] = {
      {"0 1\n2 x3\n", 4, illegal_character, 2, 3, "x3", false},
      {"1\n\n2 3 zero\n", 4, illegal_character, 3, 5, "zero", false},
      {"\t 1f\n", 1, illegal_character, 1, 10, "1f", false},  // tabs expand to the stops
      {"1,\tq\n", 2, illegal_character, 1, 9, "q", false},
      {"x*3\n", 3, illegal_character, 1, 1, "x", false},        // a repeat count
      {"2*3*4\n", 2, illegal_character, 1, 3, "3*4", false},
      {"1 2\n3", 4, read_past_end_of_file, 2, 0, "", true},
      {"1 2\n3\r", 4, read_past_end_of_file, 2, 0, "", true},
      {"1 2\n", 4, read_past_end_of_file, 2, 0, "", false},
      {"", 1, read_past_end_of_file, 1, 0, "", false},
      {" 1x\n", 0, illegal_character, 1, 1, " 1x", false},
  };
  // Used by the case with no reals. A fixed field fails as a whole: I3 takes " 1x", so the value
  // keeps its leading blank and the column is that of the field, not of the bad character.
  const ParsedLayout integer_layout = parse_layout("3001(I3)");
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.input);
    harness::ScratchFolder folder;
    folder.write("IN.DAT", c.input);
    harness::Session session;
    session.layer.open_unit(3, "IN.DAT");
    try {
      // The whole statement stands inside the try, so a case holds whichever of its calls throws.
      // A null layout asks for a free-form read.
      session.layer.begin_read(unit(3), c.reals > 0 ? nullptr : &integer_layout);
      float value = 0.0f;
      std::int32_t integer = 0;
      for (int i = 0; i < c.reals; ++i) session.layer.read_item(value);
      if (c.reals == 0) session.layer.read_item(integer);
      session.layer.end_read();
      ADD_FAILURE() << "the statement succeeded";
    } catch (const StatementFailed&) {
    }
    const Failure& failure = session.layer.failure().value();
    EXPECT_EQ(failure.code, c.code);
    ASSERT_TRUE(failure.input);
    EXPECT_EQ(failure.input->line, c.line);
    EXPECT_EQ(failure.input->column, c.column);
    EXPECT_EQ(failure.input->value, c.value);
    EXPECT_EQ(failure.input->unended_line, c.unended_line);
  }
}

// Both sessions read the same bytes, but only the second has TABSIZE set. With stops every 8
// columns b lands in column 9, past the two A4 fields, so they hold a and seven blanks; with stops
// every 4 it lands in column 5 and opens the second field.
TEST(RecordLayer, LayersShareNothing) {
  harness::ScratchFolder folder;
  harness::Session first, second;
  first.system.console_input = "a\tb\n";
  second.system.console_input = "a\tb\n";
  second.system.environment_values["TABSIZE"] = "4";
  const ParsedLayout layout = parse_layout("(A4,A4)");
  Word words[2][2];
  harness::Session* sessions[] = {&first, &second};
  for (int s = 0; s < 2; ++s) {
    sessions[s]->layer.begin_read(console, &layout);
    for (Word& word : words[s]) sessions[s]->layer.read_item(word);
    sessions[s]->layer.end_read();
  }
  EXPECT_EQ(std::string(words[0][0].view()) + std::string(words[0][1].view()), "a       ");
  EXPECT_EQ(std::string(words[1][0].view()) + std::string(words[1][1].view()), "a   b   ");

  // One layer's failure leaves the other at work.
  EXPECT_THROW(first.layer.open_unit(3, "MISSING/X.DAT"), StatementFailed);
  // The first layer now refuses every statement, so this open succeeds only if that state is kept
  // per layer. The ordinary open also creates X.DAT, which did not exist.
  second.layer.open_unit(3, "X.DAT");
  second.layer.close_unit(3);
  EXPECT_FALSE(second.layer.failure());
  EXPECT_TRUE(folder.exists("X.DAT"));
}

TEST(RecordLayer, ReadOnlyOpenCreatesNothingAndRefusesWrites) {
  harness::ScratchFolder folder;
  std::filesystem::create_directory(folder.path() / "DIR.DAT");
  const struct {
    const char* name;
    int code;
  } refusals[] = {{"MISSING.DAT", ENOENT}, {"DIR.DAT", EISDIR}};
  // Each case needs a new session, because a layer that has failed once refuses the next open with
  // the old failure.
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    harness::Session session;
    EXPECT_THROW(session.layer.open_unit_for_reading(3, c.name), StatementFailed);
    EXPECT_EQ(session.layer.failure()->code, c.code);
    EXPECT_EQ(session.layer.failure()->statement->kind, StatementKind::open);
    // The log is searched as well as the folder: for DIR.DAT a creating open would leave nothing
    // new to see.
    for (const harness::Call& call : session.system.calls) EXPECT_NE(call.op, Op::open_or_create);
  }
  EXPECT_FALSE(folder.exists("MISSING.DAT"));

  folder.write("IN.DAT", "7\n");
  harness::Session session;
  // The blanks around the name are not part of it: the 7 read below comes from IN.DAT.
  session.layer.open_unit_for_reading(3, " IN.DAT ");
  std::int32_t value = 0;
  session.layer.begin_read(unit(3), nullptr);
  session.layer.read_item(value);
  session.layer.end_read();
  EXPECT_EQ(value, 7);
  // The refusal comes at the start of the statement, before any item, and the file keeps its
  // bytes.
  EXPECT_THROW(session.layer.begin_write(unit(3), parse_layout("(I3)")), StatementFailed);
  EXPECT_EQ(session.layer.failure()->code, unit_open_for_reading);
  EXPECT_EQ(folder.read("IN.DAT"), "7\n");
}

// A byte order mark is passed over at the start of a read-only unit's
// data even when the system hands the bytes over one at a time; a start
// that only looks like one stays.
TEST(RecordLayer, ReadOnlyUnitPassesOverAByteOrderMark) {
  // The first literal is split in two because a hex escape takes in every hex digit that follows,
  // and a, b and c are hex digits. The last two cases hold one and two bytes of the mark and must
  // come back whole.
  const struct {
    const char* content;
    const char* first_record;
  } cases[] = {
      {"\xEF\xBB\xBF" "abc\nd\n", "abc"},
      {"\xEF\xBB\xBF\n", ""},
      {"\xEF\xBBx\n", "\xEF\xBBx"},
      {"\xEF\n", "\xEF"},
  };
  harness::ScratchFolder folder;
  for (const auto& c : cases) {
    // A largest read of 0 sets no limit; 1 and 2 split the three-byte mark across calls, so the
    // layer has to gather it before deciding.
    for (std::size_t largest_read : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.content) + " in reads of " + std::to_string(largest_read));
      folder.write("IN.DAT", c.content);
      harness::Session session;
      session.system.largest_read = largest_read;
      session.layer.open_unit_for_reading(3, "IN.DAT");
      EXPECT_EQ(session.layer.read_record(3), c.first_record);
      session.layer.close_unit(3);
      EXPECT_FALSE(session.layer.failure());
    }
  }
}

// The end is asked for before each read, so the loop stops without a failure. The empty line is a
// record of its own, the tab becomes eight blanks, and the carriage return before the line feed is
// dropped.
TEST(RecordLayer, RecordsReadWholeWithTheirLines) {
  harness::ScratchFolder folder;
  folder.write("IN.DAT", "first\n\n\tx\r\n");
  harness::Session session;
  session.layer.open_unit_for_reading(3, "IN.DAT");
  std::vector<std::string> records;
  std::vector<std::size_t> lines;
  while (!session.layer.at_end_of_data(3)) {
    records.emplace_back(session.layer.read_record(3));
    // Taken after the read, this is the line of the record just returned, counted from 1.
    lines.push_back(session.layer.current_line());
  }
  EXPECT_EQ(records, (std::vector<std::string>{"first", "", "        x"}));
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 3}));
  session.layer.close_unit(3);
  EXPECT_FALSE(session.layer.failure());
}

}  // namespace
}  // namespace records
