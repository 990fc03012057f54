#pragma once
// A layout text, parsed once into a plain value.
//
// Grammar (blanks outside literals are ignored, also between digits; the
// comma after an item may be left out):
//   layout   := label '(' list ')'
//   label    := digits (optional)
//   list     := { item [','] }
//   item     := [r] 'I' w | [r] 'F' w '.' d | [r] 'A' [w]
//             | [n] 'X' | [n] '/' | literal | [r] '(' list ')'
//   literal  := "'" chars "'" | '"' chars '"'   (a doubled quote is one quote)
// Repeat counts are 1 to 32767. Letters may be written in either case.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace records {

struct LayoutItem {
  enum class Kind { integer, fixed, text, position, record_end, literal, group_open, group_close, end };
  Kind kind = Kind::end;
  int repeat = 1;        // data descriptors and groups
  int width = 0;         // I, F, A; column count for X
  int decimals = 0;      // F
  std::string literal;   // literals
  std::size_t partner = 0;  // group open <-> close; the reversion point on the end item

  bool is_data_descriptor() const {
    return kind == Kind::integer || kind == Kind::fixed || kind == Kind::text;
  }
};

struct ParsedLayout {
  std::vector<LayoutItem> items;  // the last item is always the end item
  int error = 0;                  // a failure code when the text is malformed, else 0
  // Whether a walk that turns back at the layout end meets a data
  // descriptor again; without one it would turn back forever.
  bool reversion_has_data_descriptor = false;

  std::size_t end_index() const { return items.size() - 1; }
};

ParsedLayout parse_layout(std::string_view text);

}  // namespace records
