// Parsing layout texts and walking them along a statement's items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/failure_codes.h"
#include "records/layout.h"
#include "records/layout_cursor.h"

namespace records {
namespace {

// Items of a parsed layout in a short notation: I3 F10.3 A4 (repeat first
// as in 20A4), 1X, /, 'text', 4( ), end>k where k is the reversion point.
std::string describe(const ParsedLayout& layout) {
  std::string text;
  for (const LayoutItem& item : layout.items) {
    if (!text.empty()) text += " | ";
    std::string repeat = item.repeat > 1 ? std::to_string(item.repeat) : "";
    switch (item.kind) {
      case LayoutItem::Kind::integer: text += repeat + "I" + std::to_string(item.width); break;
      case LayoutItem::Kind::fixed:
        text += repeat + "F" + std::to_string(item.width) + "." + std::to_string(item.decimals);
        break;
      case LayoutItem::Kind::text: text += repeat + "A" + std::to_string(item.width); break;
      case LayoutItem::Kind::position: text += std::to_string(item.width) + "X"; break;
      case LayoutItem::Kind::record_end: text += "/"; break;
      case LayoutItem::Kind::literal: text += "'" + item.literal + "'"; break;
      case LayoutItem::Kind::group_open: text += std::to_string(item.repeat) + "("; break;
      case LayoutItem::Kind::group_close: text += ")"; break;
      case LayoutItem::Kind::end: text += "end>" + std::to_string(item.partner); break;
    }
  }
  return text;
}

struct ParseCase {
  const char* layout;
  const char* items;
};

template <std::size_t count>
void expect_parsed(const ParseCase (&cases)[count]) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.layout);
    ParsedLayout layout = parse_layout(c.layout);
    EXPECT_EQ(layout.error, 0);
    EXPECT_EQ(describe(layout), c.items);
  }
}

TEST(LayoutParse, ProgramLayouts) {
  const ParseCase cases[] = {
      {"4000(1X,'Interactive cluster analysis')", "1X | 'Interactive cluster analysis' | end>0"},
      {"4001(/,1X,'What is the problem title? ')", "/ | 1X | 'What is the problem title? ' | end>0"},
      {"6000('\f', //, 20A4)", "'\f' | / | / | 20A4 | end>0"},
      {"2000(4(20I3,/),20I3)", "4( | 20I3 | / | ) | 20I3 | end>0"},
      {"4240(3X,'DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.', /, '')",
       "3X | 'DENDOGRAPH PRINTED TO FILE <OUTPUT.TXT>.' | / | '' | end>0"},
      {"2003(2I3,1X,F8.3)", "2I3 | 1X | F8.3 | end>0"},
      {"6003(1X,I3,1X,130A1)", "1X | I3 | 1X | 130A1 | end>0"},
      {"3002(A3)", "A3 | end>0"},
  };
  expect_parsed(cases);
}

TEST(LayoutParse, NotationRules) {
  const ParseCase cases[] = {
      {"( 2 0 I 3 )", "20I3 | end>0"},                   // blanks inside numbers
      {"(I3 I4)", "I3 | I4 | end>0"},                    // comma left out
      {"(A, X, 3/)", "A4 | 1X | / | / | / | end>0"},     // A alone, X alone, counted slash
      {"(i3, f8.3, a2)", "I3 | F8.3 | A2 | end>0"},      // either case
      {"('it''s', \"say \"\"x\"\"\")", "'it's' | 'say \"x\"' | end>0"},
      {"(I2, 2(I3), 3(A1, 2(I1)))", "I2 | 2( | I3 | ) | 3( | A1 | 2( | I1 | ) | ) | end>4"},
      {"7 (I3)", "I3 | end>0"},
  };
  expect_parsed(cases);
}

TEST(LayoutParse, MalformedTextsGiveTheirMessages) {
  struct Case {
    const char* layout;
    int error;
  };
  const Case cases[] = {
      {"4000 I3)", format_missing_opening},
      {"", format_missing_opening},
      {"(I3", format_unmatched_parens},
      {"(2(I3)", format_unmatched_parens},
      {"(I3))", format_unmatched_parens},
      {"('abc)", format_unmatched_quotes},
      {"(Q3)", error_in_format_string},
      {"(I)", error_in_format_string},
      {"(F8)", error_in_format_string},
      {"(I0)", error_in_format_string},
      {"(0I3)", illegal_repeat_count},
      {"(40000I3)", illegal_repeat_count},
      {"(2'text')", non_repeatable_descriptor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(parse_layout(c.layout).error, c.error);
  }
}

// A record side that logs what the walk does to it.
class LoggingSide final : public RecordSide {
 public:
  std::string log;
  void move_right(int columns) override { log += "X" + std::to_string(columns) + " "; }
  void put(std::string_view characters) override { log += "'" + std::string(characters) + "' "; }
  void end_record() override { log += "/ "; }
};

// Walks a layout for `items` data items, logging each descriptor handed out
// as D<width>, then finishes the statement.
std::string walk(const char* text, int items) {
  ParsedLayout layout = parse_layout(text);
  LayoutCursor cursor(layout);
  LoggingSide side;
  for (int i = 0; i < items; ++i) side.log += "D" + std::to_string(cursor.next_data_descriptor(side).width) + " ";
  cursor.finish_layout(side);
  return side.log;
}

TEST(LayoutCursor, WalksGroupsReversionAndRecordEnds) {
  struct Case {
    const char* layout;
    int items;
    const char* log;
  };
  const Case cases[] = {
      // No group: reversion to the first item, one record per pass.
      {"(2I3)", 4, "D3 D3 / D3 D3 "},
      // Literals and moves before the first item and after the last.
      {"(1X,'a',I3,'b',/,'c')", 1, "X1 'a' D3 'b' / 'c' "},
      // Finishing stops at the next data descriptor.
      {"(I3,'x',I4,'y')", 1, "D3 'x' "},
      // Repetitions left: finishing does nothing.
      {"(3I3,'x')", 2, "D3 D3 "},
      // The slash after the twentieth field is carried out at the end.
      {"(4(2I3,/),2I3)", 2, "D3 D3 / "},
      {"(4(2I3,/),2I3)", 3, "D3 D3 / D3 "},
      // All four passes, then the last descriptor, then reversion to the group.
      {"(2(I1,/),I2)", 4, "D1 / D1 / D2 / D1 / "},
      {"(2(I1,/),I2)", 6, "D1 / D1 / D2 / D1 / D1 / D2 "},
      // Reversion to the rightmost top-level group gets its full count again.
      {"(I5,2(I1))", 4, "D5 D1 D1 / D1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(walk(c.layout, c.items), c.log);
  }
}

TEST(LayoutCursor, MoreThanTwentyOpenGroupsOverflow) {
  std::string deep = "(" + std::string(20, '(') + "I1" + std::string(20, ')') + ")";
  EXPECT_EQ(walk(deep.c_str(), 1), "D1 ");
  std::string deeper = "(" + std::string(21, '(') + "I1" + std::string(21, ')') + ")";
  try {
    walk(deeper.c_str(), 1);
    FAIL() << "no overflow";
  } catch (const RecordError& error) {
    EXPECT_EQ(error.code, format_group_overflow);
  }
}

TEST(LayoutCursor, ItemsForALayoutWithoutDescriptorsFailInsteadOfLooping) {
  for (const char* text : {"('text')", "(I3, 2(/))"}) {
    SCOPED_TRACE(text);
    try {
      walk(text, 2);
      FAIL() << "no failure";
    } catch (const RecordError& error) {
      EXPECT_EQ(error.code, error_in_format_string);
    }
  }
}

}  // namespace
}  // namespace records
