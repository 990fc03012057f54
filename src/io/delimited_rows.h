#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/delimited_rows.h is internal to the readers: include io/proximity_input.h"
#endif
// The one splitter of delimited text into fields, for the readers of
// matrices (delimited.h) and of observations (observation_table.h): a
// slice of whole lines split into rows, quotes, CR LF and blanks around a
// field as R, pandas and numpy write them, each row's first field kept as
// text (it may be a name) and the others converted at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/delimited.h"
#include "io/numbers.h"
#include "io/sliced_text.h"

namespace io {

using Field = Word;

inline bool is_separator(char c, Separator separator) {
  switch (separator) {
    case Separator::comma: return c == ',';
    case Separator::tab: return c == '\t';
    case Separator::blanks: return is_blank(c);
    case Separator::semicolon: return c == ';';
  }
  return false;
}

// R's write.csv2 writes a decimal comma between its semicolons.
inline char decimal_mark_of(Separator separator) { return separator == Separator::semicolon ? ',' : '.'; }

// Blanks that may stand around a field without being part of it: with tabs
// as separators, spaces only.
inline bool is_padding(char c, Separator separator) {
  return separator == Separator::tab ? c == ' ' : is_blank(c) && !is_separator(c, separator);
}

// Blanks before a line's first field: with tabs as separators, a tab there
// ends an empty first field.
inline bool is_leading_blank(char c, Separator separator) { return separator == Separator::tab ? c == ' ' : is_blank(c); }

inline std::string long_field_text() { return "a field longer than " + std::to_string(longest_field) + " bytes"; }

// A field of a line as a slice reads it: its bytes in the slice, or, when
// it was quoted, its text without the quotes in the line's own store.
struct SliceField {
  std::string_view bare;
  std::size_t quoted = no_quote;
  Place place;
  static constexpr std::size_t no_quote = static_cast<std::size_t>(-1);
};

// What stops a slice, as one reading would meet it in a row: in reading
// its line, in its count of fields against the rows before it, or in a
// value.
enum class FaultKind { line, width, value };

// The most fields a line may hold, as a square of values in `bytes`
// bounds them (none for a table of observations).
struct FieldLimit {
  std::size_t most = static_cast<std::size_t>(-1);
  std::size_t bytes = 0;
};

// One slice's rows: each row's first field kept as text, for it may be a
// name, and the rest converted at once; the file's first line kept whole,
// for it may be a header.
template <class Value>
struct DelimitedSlice {
  std::optional<std::vector<Field>> leading;
  std::vector<Field> first_fields;
  std::vector<Value> rest;  // fields 2 to F of each row
  std::size_t width = 0;    // the fields of its first row
  std::optional<SliceFault> fault;
  FaultKind fault_kind = FaultKind::line;
  Place fault_row;              // the first field of the row of the fault
  std::string fault_first;      // and its text
  std::size_t fault_width = 0;  // the fields of that row
  bool quote_open = false;      // at the slice's end: the slices after it close it
  bool leading_after = false;   // the input's first slice, empty lines alone: its first line lies after it
  bool continues() const { return quote_open || leading_after; }
};

// Reads the lines of one slice.
template <class Value>
class SliceRows {
 public:
  SliceRows(std::string_view text, Separator separator, FieldLimit limit, SliceSpot spot, DelimitedSlice<Value>& slice)
      : cursor_(text), separator_(separator), decimal_mark_(decimal_mark_of(separator)), limit_(limit), spot_(spot),
        slice_(slice) {}

  void read() {
    bool leading = spot_.first;
    // The first line is read as the file's, so it must lie in the first slice.
    slice_.leading_after = leading && !spot_.last;
    while (read_record()) {
      slice_.leading_after = false;
      if (leading) {
        slice_.leading.emplace();
        for (const SliceField& field : fields_) slice_.leading->push_back({std::string(text_of(field)), field.place});
        leading = false;
        continue;
      }
      if (!add_row()) return;
    }
  }

 private:
  std::string_view text_of(const SliceField& field) const {
    return field.quoted == SliceField::no_quote ? field.bare : quoted_[field.quoted];
  }

  bool stop(Place place, std::string message, FaultKind kind = FaultKind::line) {
    slice_.fault = SliceFault{place, std::move(message)};
    slice_.fault_kind = kind;
    return false;
  }

  void skip_padding() {
    while (!cursor_.at_end() && is_padding(cursor_.peek(), separator_)) cursor_.take();
  }

  bool read_quoted(SliceField& field) {
    std::string& text = quoted_[field.quoted];
    cursor_.take();
    for (;;) {
      if (cursor_.at_end()) {
        if (!spot_.last) {
          slice_.quote_open = true;
          return false;
        }
        return stop(field.place, "a quote that is never closed");
      }
      char c = cursor_.peek();
      cursor_.take();
      // R's write.table escapes a quote with a backslash, write.csv doubles it.
      if (c == '\\' && cursor_.peek() == '"' && separator_ != Separator::comma && separator_ != Separator::semicolon) {
        c = cursor_.peek();
        cursor_.take();
      } else if (c == '"' && cursor_.peek() != '"') {
        break;
      } else if (c == '"') {
        cursor_.take();
      }
      if (text.size() == longest_field) return stop(field.place, long_field_text());
      text += c;
    }
    skip_padding();
    const char next = cursor_.peek();
    if (next != '\n' && !is_separator(next, separator_)) return stop(cursor_.place(), "text after the closing quote");
    return true;
  }

  bool read_field(SliceField& field) {
    skip_padding();
    field.place = cursor_.place();
    if (cursor_.peek() == '"') {
      if (quoted_.size() == quoted_used_) quoted_.emplace_back();
      field.quoted = quoted_used_++;
      quoted_[field.quoted].clear();
      return read_quoted(field);
    }
    field.quoted = SliceField::no_quote;
    const std::string_view bare = cursor_.take_until([this](char c) { return is_separator(c, separator_); });
    if (bare.size() > longest_field) return stop(field.place, long_field_text());
    std::size_t size = bare.size();
    while (size > 0 && is_padding(bare[size - 1], separator_)) --size;
    field.bare = bare.substr(0, size);
    return true;
  }

  // The fields of the next line that holds any; false at the slice's end
  // or at a fault.
  bool read_record() {
    fields_.clear();
    quoted_used_ = 0;
    for (;;) {
      if (cursor_.at_end()) return false;
      while (!cursor_.at_end() && is_leading_blank(cursor_.peek(), separator_)) cursor_.take();
      if (cursor_.peek() != '\n') break;
      cursor_.take();
    }
    for (;;) {
      if (fields_.size() == limit_.most) {
        return stop(fields_[0].place, "the line holds more than " + count_text(limit_.most, "field") +
                                          ", more than a square of values in " + std::to_string(limit_.bytes) +
                                          " bytes has in a row");
      }
      if (!read_field(fields_.emplace_back())) return false;
      if (separator_ == Separator::blanks) cursor_.skip_blanks();
      if (cursor_.peek() == '\n') {
        cursor_.take();
        return true;
      }
      if (separator_ != Separator::blanks) cursor_.take();
    }
  }

  // The row's width against the slice's first row, then its values.
  bool add_row() {
    const std::size_t width = fields_.size();
    if (slice_.first_fields.empty()) slice_.width = width;
    if (width != slice_.width) return stop_in_row(fields_[0].place, {}, FaultKind::width);
    for (std::size_t k = 1; k < width; ++k) {
      if (decimal_mark_ == '.') {
        if (const std::optional<double> plain = plain_decimal(text_of(fields_[k]))) {
          slice_.rest.push_back(static_cast<Value>(*plain));
          continue;
        }
      }
      Conversion<Value> conversion = convert_value<Value>(text_of(fields_[k]), decimal_mark_);
      if (!conversion.value) return stop_in_row(fields_[k].place, std::move(conversion.problem), FaultKind::value);
      slice_.rest.push_back(*conversion.value);
    }
    slice_.first_fields.push_back({std::string(text_of(fields_[0])), fields_[0].place});
    return true;
  }

  bool stop_in_row(Place place, std::string message, FaultKind kind) {
    slice_.fault_first = std::string(text_of(fields_[0]));
    slice_.fault_row = fields_[0].place;
    slice_.fault_width = fields_.size();
    return stop(place, std::move(message), kind);
  }

  SliceCursor cursor_;
  Separator separator_;
  char decimal_mark_;
  FieldLimit limit_;
  SliceSpot spot_;
  DelimitedSlice<Value>& slice_;
  std::vector<SliceField> fields_;
  std::vector<std::string> quoted_;
  std::size_t quoted_used_ = 0;
};

inline bool names_something(const Field& field, char decimal_mark) {
  return !field.text.empty() && !is_number(field.text, decimal_mark);
}

}  // namespace io
