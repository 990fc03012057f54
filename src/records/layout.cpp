/*
 * Turns a layout text into a flat list of items in one left-to-right pass, nested groups being
 * kept as open and close items that hold each other's index. The main loop reads an optional
 * count, then one character that decides what follows. Malformed text is thrown as a RecordError
 * by the helpers and caught in parse, so a caller of parse_layout finds an error code in the
 * result instead. The end item, added when the outer parenthesis closes, tells where a walk
 * resumes.
 */
#include "records/layout.h"

#include <cctype>
#include <optional>

#include "records/failure_codes.h"

namespace records {
namespace {

constexpr int largest_count = 32767;

LayoutItem item_of(LayoutItem::Kind kind) {
  LayoutItem item;
  item.kind = kind;
  return item;
}

// Reads a layout text left to right; blanks outside literals never matter.
class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {}

  ParsedLayout parse() {
    try {
      parse_all();
    } catch (const RecordError& error) {
      // Items gathered before the error are dropped; the lone end item keeps end_index() from
      // wrapping below zero on an empty list.
      ParsedLayout failed;
      failed.items.push_back(item_of(LayoutItem::Kind::end));
      failed.error = error.code;
      return failed;
    }
    return std::move(layout_);
  }

 private:
  void parse_all() {
    while (peek_digit()) next();  // the statement label names the layout only
    if (peek() != '(') throw RecordError{format_missing_opening};
    next();
    std::vector<std::size_t> open_groups;
    std::optional<std::size_t> last_top_level_group;
    for (;;) {
      std::optional<int> count = read_number();
      char c = upper(peek());
      if (c == '\0') throw RecordError{format_unmatched_parens};
      next();
      switch (c) {
        case 'I': add_data(LayoutItem::Kind::integer, count, require_number(), 0); break;
        case 'F': {
          int width = require_number();
          if (peek() != '.') throw RecordError{error_in_format_string};
          next();
          add_data(LayoutItem::Kind::fixed, count, width, require_number());
          break;
        }
        case 'A': add_data(LayoutItem::Kind::text, count, read_number().value_or(4), 0); break;
        case 'X': add_control(LayoutItem::Kind::position, count.value_or(1)); break;
        case '/':
          for (int i = 0; i < count.value_or(1); ++i) add_control(LayoutItem::Kind::record_end, 0);
          break;
        case '\'':
        case '"':
          if (count) throw RecordError{non_repeatable_descriptor};
          add_literal(c);
          break;
        case '(': {
          LayoutItem open = item_of(LayoutItem::Kind::group_open);
          open.repeat = checked_repeat(count);
          // Noted only at the outermost level, a later group replacing an earlier one; finish
          // makes it the reversion point.
          if (open_groups.empty()) last_top_level_group = layout_.items.size();
          open_groups.push_back(layout_.items.size());
          layout_.items.push_back(open);
          break;
        }
        case ')':
          if (count) throw RecordError{error_in_format_string};
          // The outer parentheses leave no item of their own, so an empty stack means this one
          // ends the layout.
          if (open_groups.empty()) {
            finish(last_top_level_group);
            return;
          }
          close_group(open_groups.back());
          open_groups.pop_back();
          break;
        default: throw RecordError{error_in_format_string};
      }
      if (peek() == ',') next();
    }
  }

  void finish(std::optional<std::size_t> last_top_level_group) {
    skip_blanks();
    if (pos_ < text_.size()) throw RecordError{format_unmatched_parens};
    LayoutItem end = item_of(LayoutItem::Kind::end);
    // In (I5,2(F8.3,A4)) the group opens at index 1, closes at 4 and the end item is 5; its
    // partner is 1, so a walk turning back runs the group again with its count of 2. Without an
    // inner group the partner is 0, the whole layout.
    end.partner = last_top_level_group.value_or(0);
    for (std::size_t i = end.partner; i < layout_.items.size(); ++i) {
      if (layout_.items[i].is_data_descriptor()) layout_.reversion_has_data_descriptor = true;
    }
    layout_.items.push_back(end);
  }

  void close_group(std::size_t open_index) {
    LayoutItem close = item_of(LayoutItem::Kind::group_close);
    close.partner = open_index;
    layout_.items[open_index].partner = layout_.items.size();
    layout_.items.push_back(close);
  }

  void add_data(LayoutItem::Kind kind, std::optional<int> count, int width, int decimals) {
    if (width < 1) throw RecordError{error_in_format_string};
    LayoutItem item = item_of(kind);
    item.repeat = checked_repeat(count);
    item.width = width;
    item.decimals = decimals;
    layout_.items.push_back(item);
  }

  void add_control(LayoutItem::Kind kind, int width) {
    LayoutItem item = item_of(kind);
    item.width = width;
    layout_.items.push_back(item);
  }

  void add_literal(char quote) {
    LayoutItem item = item_of(LayoutItem::Kind::literal);
    for (;;) {
      if (pos_ >= text_.size()) throw RecordError{format_unmatched_quotes};
      char c = text_[pos_++];
      if (c == quote) {
        // A doubled quote adds one quote and the literal goes on: 'it''s' gives it's.
        if (pos_ < text_.size() && text_[pos_] == quote) {
          ++pos_;
        } else {
          break;
        }
      }
      item.literal.push_back(c);
    }
    layout_.items.push_back(std::move(item));
  }

  static int checked_repeat(std::optional<int> count) {
    if (!count) return 1;
    if (*count < 1) throw RecordError{illegal_repeat_count};
    return *count;
  }

  int require_number() {
    std::optional<int> number = read_number();
    if (!number) throw RecordError{error_in_format_string};
    return *number;
  }

  // Digits with blanks among them; numbers past 32767 are malformed.
  std::optional<int> read_number() {
    if (!peek_digit()) return std::nullopt;
    int value = 0;
    while (peek_digit()) {
      value = value * 10 + (text_[pos_] - '0');
      // Checked at each digit, so value reaches 327679 at most and cannot overflow. Widths and
      // decimals share this limit and its error code.
      if (value > largest_count) throw RecordError{illegal_repeat_count};
      next();
    }
    return value;
  }

  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  char peek() {
    skip_blanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  bool peek_digit() { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }
  void next() { ++pos_; }
  static char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

  std::string_view text_;
  std::size_t pos_ = 0;
  ParsedLayout layout_;
};

}  // namespace

ParsedLayout parse_layout(std::string_view text) { return LayoutParser(text).parse(); }

}  // namespace records
