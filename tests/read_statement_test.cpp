// Read statements: fixed-field input by layouts, free-form input by
// separators, and the records they are gathered from.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "support/harness.h"

namespace records {
namespace {

constexpr float untouched = -777.0f;

// The outcome of one statement: the items as stored, or the failure's message.
struct Outcome {
  std::vector<float> values;
  std::string failure;  // empty on success
};

// One free-form statement of `count` real items from the console; then, if
// `second` is set, a second statement of one item, to show where the first
// left the input.
Outcome read_reals(const std::string& input, int count, bool second = false,
                   const std::map<std::string, std::string>& environment = {}) {
  harness::Session session;
  session.system.console_input = input;
  session.system.environment_values = environment;
  Outcome outcome;
  outcome.values.assign(static_cast<std::size_t>(count + (second ? 1 : 0)), untouched);
  try {
    session.layer.begin_read(console, nullptr);
    for (int i = 0; i < count; ++i) session.layer.read_item(outcome.values[static_cast<std::size_t>(i)]);
    session.layer.end_read();
    if (second) {
      session.layer.begin_read(console, nullptr);
      session.layer.read_item(outcome.values.back());
      session.layer.end_read();
    }
  } catch (const StatementFailed&) {
    outcome.failure = session.layer.failure()->message;
  }
  return outcome;
}

struct FreeFormCase {
  const char* input;
  std::vector<float> values;  // `untouched` where an item keeps its content
};

TEST(FreeFormInput, SeparatorsNullsSlashesAndRepeats) {
  const float u = untouched;
  const FreeFormCase cases[] = {
      {"0.0 0.5 1.25\n", {0.0f, 0.5f, 1.25f}},
      {"0.0,0.5,1.25\n", {0.0f, 0.5f, 1.25f}},
      {"0 .5\n1.25e0\n", {0.0f, 0.5f, 1.25f}},
      {"\n0 0.5 1.25\n", {0.0f, 0.5f, 1.25f}},
      {"3*0.5\n", {0.5f, 0.5f, 0.5f}},
      {"0.0,,1.25\n", {0.0f, u, 1.25f}},
      {"0.0 /\n", {0.0f, u, u}},
      {"1.5D-1 1+2 -Inf\n", {0.15f, 100.0f, -INFINITY}},
      {",1 2\n", {u, 1.0f, 2.0f}},
      {"1\n,\n2 3\n", {1.0f, 2.0f, 3.0f}},
      {"1\n,2 3\n", {1.0f, 2.0f, 3.0f}},
      {"1 \n,2\n", {1.0f, u, 2.0f}},
      {"1\n2,,3\n", {1.0f, 2.0f, u}},
      {"2*\n5 6\n", {5.0f, 5.0f, 6.0f}},
      {"2*,7\n", {u, u, 7.0f}},
      {"2*5\n,7\n", {5.0f, 5.0f, 7.0f}},  // the comma completes the separator after the repeat
      {"2* \n\n ,7\n", {u, u, 7.0f}},
      {"2*/\n", {u, u, u}},
      {"1*4 0*5 6\n", {4.0f, 5.0f, 6.0f}},
      {"1 , 2 ,3\n", {1.0f, 2.0f, 3.0f}},
      {"1\t2\t3\n", {1.0f, 2.0f, 3.0f}},
      {"1\r\n2\r3\r\n", {1.0f, 23.0f}},  // a carriage return anywhere is dropped
  };
  for (const FreeFormCase& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome outcome = read_reals(c.input, static_cast<int>(c.values.size()));
    EXPECT_EQ(outcome.failure, "");
    ASSERT_EQ(outcome.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(outcome.values[i], c.values[i]) << "item " << i;
  }
}

TEST(FreeFormInput, EachStatementStartsOnANewRecord) {
  // Values beyond the last item are dropped with the rest of their record,
  // and so is a pending repeat.
  EXPECT_EQ(read_reals("0 0.5 1.25 9 9\n4\n", 3, true).values,
            (std::vector<float>{0.0f, 0.5f, 1.25f, 4.0f}));
  EXPECT_EQ(read_reals("5*1\n2\n", 3, true).values, (std::vector<float>{1.0f, 1.0f, 1.0f, 2.0f}));
  // A statement that ends at a slash drops its record too.
  EXPECT_EQ(read_reals("1 / 8\n3\n", 2, true).values, (std::vector<float>{1.0f, untouched, 3.0f}));
  // A statement with no items still consumes a record.
  EXPECT_EQ(read_reals("1\n2\n", 0, true).values, (std::vector<float>{2.0f}));
}

TEST(FreeFormInput, Failures) {
  const struct {
    const char* input;
    int count;
    const char* message;
  } cases[] = {
      {"0.0 0.5 x\n", 3, "Illegal character in numeric input"},
      {"0.0 0.5\n", 3, "Attempt to read past end of file"},
      {"0.0 0.5 1.25", 3, "Attempt to read past end of file"},  // last line without a line end
      {"", 1, "Attempt to read past end of file"},
      {"x*3\n", 1, "Illegal character in numeric input"},      // a repeat count of digits only
      {"2*3*4\n", 2, "Illegal character in numeric input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_reals(c.input, c.count).failure, c.message);
  }
}

TEST(FreeFormInput, ItemsStoredBeforeAFailureKeepTheirValues) {
  Outcome outcome = read_reals("1 2 x\n", 3);
  EXPECT_EQ(outcome.values, (std::vector<float>{1.0f, 2.0f, untouched}));
}

TEST(RecordInput, TabsExpandToTheTabStopsOfTabsize) {
  struct Case {
    const char* tabsize;  // nullptr: unset
    const char* input;
    const char* record;
  };
  const Case cases[] = {
      {nullptr, "abc\tx\n", "abc     x"},
      {nullptr, "\tx\n", "        x"},
      {"4", "ab\tx\t\n", "ab  x   "},
      {"0", "a\tb\n", "a\tb"},
      {"-3", "a\tb\n", "a       b"},
      {" 4", "a\tb\n", "a\tb"},  // no digits at the very start: tab size 0
      {"99999999999", "a\tb\n", "a       b"},
      // A billion blanks, of which the layout reads 79.
      {"1000000000", "a\tb\n", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    harness::Session session;
    session.system.console_input = c.input;
    if (c.tabsize) session.system.environment_values["TABSIZE"] = c.tabsize;
    // An A descriptor wide enough to see the whole record in 4-character steps.
    ParsedLayout layout = parse_layout("(20A4)");
    Word words[20];
    session.layer.begin_read(console, &layout);
    for (Word& word : words) session.layer.read_item(word);
    session.layer.end_read();
    std::string record;
    for (const Word& word : words) record += word.view();
    while (!record.empty() && record.back() == ' ') record.pop_back();
    std::string expected = c.record;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(record, expected);
  }
}

TEST(RecordInput, TabInARecordWithTabsizeZeroSeparatesFreeFormValues) {
  EXPECT_EQ(read_reals("1\t2\n", 2, false, {{"TABSIZE", "0"}}).values, (std::vector<float>{1.0f, 2.0f}));
}

// One fixed-field statement on the console with the given layout and items.
template <typename... Items>
std::string read_fixed(const std::string& input, const char* text, Items&... items) {
  harness::Session session;
  session.system.console_input = input;
  ParsedLayout layout = parse_layout(text);
  try {
    session.layer.begin_read(console, &layout);
    (session.layer.read_item(items), ...);
    session.layer.end_read();
  } catch (const StatementFailed&) {
    return session.layer.failure()->message;
  }
  return "";
}

TEST(FixedFieldInput, IntegerFields) {
  const struct {
    const char* record;
    std::int32_t value;
    const char* failure;
  } cases[] = {
      {"  7", 7, ""}, {"7", 7, ""}, {"1 2", 12, ""}, {" -5", -5, ""}, {"", 0, ""}, {"   ", 0, ""},
      {"-", 0, ""}, {"0 7", 7, ""}, {"1234", 123, ""}, {"4,5", 4, ""},
      {" 1x", 0, "Illegal character in numeric input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    std::int32_t value = 99;
    EXPECT_EQ(read_fixed(std::string(c.record) + "\n", "3001(I3)", value), c.failure);
    if (*c.failure == '\0') {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(FixedFieldInput, PairsOfLabels) {
  std::int32_t first = 0, second = 0;
  EXPECT_EQ(read_fixed("  1  5    0.123\n", "3003(2I3)", first, second), "");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 5);
  EXPECT_EQ(read_fixed(" 1, 5\n", "3003(2I3)", first, second), "");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 5);
  // Reversion: each further pair comes from the next record.
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(read_fixed(" 99100\n  3  4\n", "3003(2I3)", a, b, c, d), "");
  EXPECT_EQ((std::vector<std::int32_t>{a, b, c, d}), (std::vector<std::int32_t>{99, 100, 3, 4}));
}

TEST(FixedFieldInput, TextFieldsIntoWords) {
  const struct {
    const char* layout;
    const char* record;
    const char* word;
  } cases[] = {
      {"4007(A3)", "DIS", "DIS "}, {"4007(A3)", "dissimilar", "dis "}, {"4007(A3)", "DI", "DI  "},
      {"4007(A3)", " DIS", " DI "}, {"4007(A3)", "", "    "}, {"(A6)", "abcdef", "cdef"},
      {"(A6)", "abc", "c   "}, {"(A4)", "abcd", "abcd"}, {"(1X,A2)", "xyz", "yz  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.record);
    Word word = Word::of("????");
    EXPECT_EQ(read_fixed(std::string(c.record) + "\n", c.layout, word), "");
    EXPECT_EQ(word.view(), c.word);
  }
}

TEST(FixedFieldInput, TitleOfTwentyWords) {
  Word title[20];
  harness::Session session;
  session.system.console_input = "Test run\n";
  ParsedLayout layout = parse_layout("4002(20A4)");
  session.layer.begin_read(console, &layout);
  for (Word& word : title) session.layer.read_item(word);
  session.layer.end_read();
  EXPECT_EQ(title[0].view(), "Test");
  EXPECT_EQ(title[1].view(), " run");
  for (int i = 2; i < 20; ++i) EXPECT_EQ(title[i].view(), "    ");
}

// "3004(4(20I3,/),20I3)": the record end after every twentieth entry takes
// a record, also after the last entry when the count is a multiple of 20.
TEST(FixedFieldInput, LeafOrderLayoutConsumesTheEmptyRecordAfterTwenty) {
  for (int count : {20, 25, 40, 100}) {
    SCOPED_TRACE(count);
    harness::Session session;
    std::string input;
    for (int i = 1; i <= count; ++i) {
      input += (i < 10 ? "  " : i < 100 ? " " : "") + std::to_string(i);
      if (i % 20 == 0 || i == count) input += "\n";
    }
    if (count % 20 == 0 && count < 100) input += "\n";  // the empty record the writer leaves
    input += "next\n";
    session.system.console_input = input;
    ParsedLayout layout = parse_layout("3004(4(20I3,/),20I3)");
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    session.layer.begin_read(console, &layout);
    for (std::int32_t& entry : order) session.layer.read_item(entry);
    session.layer.end_read();
    for (int i = 0; i < count; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i + 1);
    // The next statement starts on the record after them.
    ParsedLayout word_layout = parse_layout("(A4)");
    Word word;
    session.layer.begin_read(console, &word_layout);
    session.layer.read_item(word);
    session.layer.end_read();
    EXPECT_EQ(word.view(), "next");
  }
}

TEST(RecordInput, FilesAreReadInBlocksOf8192AndTheConsoleIn256) {
  harness::ScratchFolder folder;
  std::string matrix;
  for (int i = 0; i < 3000; ++i) matrix += "1.5 2.5 3.5\n";  // 36000 bytes
  folder.write("M.DAT", matrix);
  harness::Session session;
  session.system.console_input = std::string(1000, ' ') + "7\n";
  session.layer.open_unit(3, "M.DAT");
  float value = 0;
  for (int i = 0; i < 3000; ++i) {
    session.layer.begin_read(unit(3), nullptr);
    session.layer.read_item(value);
    session.layer.end_read();
  }
  std::int32_t count = 0;
  session.layer.begin_read(console, nullptr);
  session.layer.read_item(count);
  session.layer.end_read();
  EXPECT_EQ(count, 7);
  EXPECT_EQ(value, 1.5f);
  int fd = session.system.fd_of("M.DAT");
  for (const harness::Call& call : session.system.calls_of(harness::Op::read, fd)) EXPECT_EQ(call.size, 8192u);
  EXPECT_EQ(session.system.calls_of(harness::Op::read, fd).size(), 5u);  // 4 full blocks and the rest
  for (const harness::Call& call : session.system.calls_of(harness::Op::read, os::standard_input))
    EXPECT_EQ(call.size, 256u);
  EXPECT_TRUE(session.system.calls_of(harness::Op::write, fd).empty());
  session.layer.close_unit(3);
  EXPECT_EQ(folder.read("M.DAT"), matrix);
}

TEST(FreeFormInput, IntegerItems) {
  const struct {
    const char* input;
    std::int32_t value;
    const char* failure;
  } cases[] = {
      {"12\n", 12, ""},
      {"  12 things\n", 12, ""},
      {"+12\n", 12, ""},
      {"\n12\n", 12, ""},
      {",\n", 99, ""},
      {"/\n", 99, ""},
      {"3*7\n", 7, ""},
      {"7, 3\n", 7, ""},
      {"12.0\n", 99, "Illegal character in numeric input"},
      {"4294967298\n", 99, "Integer out of range in numeric input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    harness::Session session;
    session.system.console_input = c.input;
    std::int32_t value = 99;
    std::string failure;
    try {
      session.layer.begin_read(console, nullptr);
      session.layer.read_item(value);
      session.layer.end_read();
    } catch (const StatementFailed&) {
      failure = session.layer.failure()->message;
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
}  // namespace records
