#include "io/delimited.h"

#include <algorithm>
#include <optional>

#include "io/numbers.h"

namespace io {
namespace {

using Field = Word;

bool is_separator(char c, Separator separator) {
  switch (separator) {
    case Separator::comma: return c == ',';
    case Separator::tab: return c == '\t';
    case Separator::blanks: return is_blank(c);
    case Separator::semicolon: return c == ';';
  }
  return false;
}

// R's write.csv2 writes a decimal comma between its semicolons.
char decimal_mark_of(Separator separator) { return separator == Separator::semicolon ? ',' : '.'; }

// Fields a line of a square of values can hold in `bytes`: N values in each
// of N rows, each value a byte and a separator at least, and a name first.
std::size_t most_fields(std::size_t bytes) {
  std::size_t n = 1;
  while ((n + 1) * (n + 1) <= bytes / 2 + 1) ++n;
  return n + 1;
}

// Blanks that may stand around a field without being part of it: with tabs
// as separators, spaces only.
bool is_padding(char c, Separator separator) {
  return separator == Separator::tab ? c == ' ' : is_blank(c) && !is_separator(c, separator);
}

// Blanks before a line's first field: with tabs as separators, a tab there
// ends an empty first field.
bool is_leading_blank(char c, Separator separator) { return separator == Separator::tab ? c == ' ' : is_blank(c); }

void skip_padding(TextSource& source, Separator separator) {
  while (!source.at_end() && is_padding(source.peek(), separator)) source.take();
}

void append(TextSource& source, Field& field, char c) {
  if (field.text.size() == longest_field) {
    source.fail(field.place, "a field longer than " + std::to_string(longest_field) + " bytes");
  }
  field.text += c;
}

void read_quoted(TextSource& source, Separator separator, Field& field) {
  source.take();
  for (;;) {
    if (source.at_end()) source.fail(field.place, "a quote that is never closed");
    const char c = source.take();
    // R's write.table escapes a quote with a backslash, write.csv doubles it.
    if (c == '\\' && source.peek() == '"' && separator != Separator::comma && separator != Separator::semicolon) {
      append(source, field, source.take());
      continue;
    }
    if (c == '"' && source.peek() != '"') break;
    if (c == '"') source.take();
    append(source, field, c);
  }
  skip_padding(source, separator);
  const char next = source.peek();
  if (next != '\n' && !is_separator(next, separator)) source.fail(source.place(), "text after the closing quote");
}

Field read_field(TextSource& source, Separator separator) {
  skip_padding(source, separator);
  Field field;
  field.place = source.place();
  if (source.peek() == '"') {
    read_quoted(source, separator, field);
    return field;
  }
  while (source.peek() != '\n' && !is_separator(source.peek(), separator)) append(source, field, source.take());
  while (!field.text.empty() && is_padding(field.text.back(), separator)) field.text.pop_back();
  return field;
}

// The fields of the next line that holds any; false at the end of the file.
bool read_record(TextSource& source, Separator separator, std::vector<Field>& fields) {
  fields.clear();
  for (;;) {
    if (source.at_end()) return false;
    while (!source.at_end() && is_leading_blank(source.peek(), separator)) source.take();
    if (source.peek() != '\n') break;
    source.take();
  }
  const std::size_t most = most_fields(source.size());
  for (;;) {
    if (fields.size() == most) {
      source.fail(fields.front().place, "the line holds more than " + count_text(most, "field") + ", more than a square of values in " +
                                            std::to_string(source.size()) + " bytes has in a row");
    }
    fields.push_back(read_field(source, separator));
    if (separator == Separator::blanks) source.skip_blanks();
    if (source.peek() == '\n') {
      source.take();
      return true;
    }
    if (separator != Separator::blanks) source.take();
  }
}

bool names_something(const Field& field, char decimal_mark) {
  return !field.text.empty() && !is_number(field.text, decimal_mark);
}

// The lines below the first: each one's first field kept as text, for it
// may be a name, and the rest converted at once.
template <class Value>
struct Body {
  std::vector<Field> first_fields;
  std::vector<Value> rest;  // fields 2 to F of each row
  std::size_t width = 0;    // F, the fields of every row
  Place first_place;
  char decimal_mark = '.';
};

template <class Value>
void check_width(const TextSource& source, const Body<Value>& body, const std::vector<Field>& fields) {
  if (fields.size() != body.width) {
    source.fail(fields.front().place, "the line holds " + count_text(fields.size(), "field") + ", line " +
                                          std::to_string(body.first_place.line) + " holds " + std::to_string(body.width));
  }
}

template <class Value>
std::vector<Value> values_after_first(const TextSource& source, const std::vector<Field>& fields, char decimal_mark) {
  std::vector<Value> values;
  for (std::size_t k = 1; k < fields.size(); ++k) values.push_back(value_of<Value>(source, fields[k], decimal_mark));
  return values;
}

template <class Value>
void add_row(const TextSource& source, Body<Value>& body, std::vector<Field>& fields) {
  if (body.first_fields.size() == most_fields(source.size())) {
    source.fail(fields.front().place, "more than " + count_text(body.first_fields.size(), "row") +
                                          ", more than a square of values in " + std::to_string(source.size()) +
                                          " bytes has");
  }
  if (body.first_fields.empty()) {
    body.width = fields.size();
    body.first_place = fields.front().place;
  }
  check_width(source, body, fields);
  const std::vector<Value> values = values_after_first<Value>(source, fields, body.decimal_mark);
  body.rest.insert(body.rest.end(), values.begin(), values.end());
  body.first_fields.push_back(std::move(fields.front()));
}

// The first line, once it shows to be no header, is the first row.
template <class Value>
void put_in_front(const TextSource& source, Body<Value>& body, std::vector<Field>& first) {
  if (body.first_fields.empty()) return add_row(source, body, first);
  check_width(source, body, first);
  const std::vector<Value> values = values_after_first<Value>(source, first, body.decimal_mark);
  body.rest.insert(body.rest.begin(), values.begin(), values.end());
  body.first_place = first.front().place;
  body.first_fields.insert(body.first_fields.begin(), std::move(first.front()));
}

template <class Value>
bool is_header(const std::vector<Field>& first, const Body<Value>& body) {
  // The empty corner above the row names.
  if (first.front().text.empty()) return true;
  for (const Field& field : first) {
    if (names_something(field, body.decimal_mark)) return true;
  }
  // Numbered columns over a square of values.
  return first.size() == body.width && body.first_fields.size() == first.size();
}

// The names of the header for `count` things: all its fields, or all but
// the corner above the row names.
std::vector<Field> header_names(const TextSource& source, std::vector<Field> header, std::size_t count) {
  if (header.size() == count + 1) header.erase(header.begin());
  if (header.size() != count) {
    source.fail(header.front().place, "the header holds " + count_text(header.size(), "field") + " for " +
                                          count_text(count, "row") + " of values");
  }
  return header;
}

std::vector<FileLabel> labels_of(const std::vector<Field>& fields) {
  std::vector<FileLabel> labels(1);
  for (const Field& field : fields) labels.push_back({field.text, field.place});
  return labels;
}

// Row names and column names are the same things in the same order.
void check_names_agree(const TextSource& source, const std::vector<Field>& columns, const std::vector<Field>& rows) {
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (columns[k].text != rows[k].text) {
      source.fail(rows[k].place, "row " + std::to_string(k + 1) + " is named " + shown(rows[k].text) + ", column " +
                                     std::to_string(k + 1) + " (" + place_text(columns[k].place) + ") " +
                                     shown(columns[k].text) +
                                     ": the rows and the columns must name the same things in the same order");
    }
  }
}

// The matrix of the rows, each row's first field a value unless the rows
// are named.
template <class Value>
core::BasicProximityMatrix<Value> matrix_of(const TextSource& source, const Body<Value>& body, std::size_t count,
                                            bool named) {
  core::BasicProximityMatrix<Value> matrix(count);
  const std::size_t rest_width = body.width - 1;
  for (std::size_t r = 1; r <= count; ++r) {
    const Field& first_field = body.first_fields[r - 1];
    if (!named && names_something(first_field, body.decimal_mark)) {
      source.fail(first_field.place, "row " + std::to_string(r) + ", named " + shown(first_field.text) + ", holds " +
                                         count_text(count - 1, "value") + ": a matrix of " + count_text(count, "row") +
                                         " needs " + std::to_string(count) + " in each");
    }
    auto cells = matrix.row(r).begin();
    if (!named) *cells++ = value_of<Value>(source, first_field, body.decimal_mark);
    const auto rest = body.rest.begin() + static_cast<std::ptrdiff_t>((r - 1) * rest_width);
    std::copy(rest, rest + static_cast<std::ptrdiff_t>(rest_width), cells);
  }
  return matrix;
}

}  // namespace

template <class Value>
MatrixInput<Value> read_delimited(TextSource& source, Separator separator) {
  std::vector<Field> first;
  if (!read_record(source, separator, first)) source.fail({}, "the file holds no values");
  Body<Value> body;
  body.decimal_mark = decimal_mark_of(separator);
  std::vector<Field> fields;
  while (read_record(source, separator, fields)) add_row(source, body, fields);

  std::optional<std::vector<Field>> header;
  if (is_header(first, body)) {
    header = std::move(first);
  } else {
    put_in_front(source, body, first);
  }
  const std::size_t count = body.first_fields.size();
  check_count(source, body.first_place, count);
  const bool named = body.width == count + 1;
  if (!named && body.width != count) {
    source.fail(body.first_place, "the line holds " + count_text(body.width, "field") + ": a matrix of " +
                                      count_text(count, "row") + " needs " + std::to_string(count) +
                                      " values in each, after the row's name if it has one");
  }

  MatrixInput<Value> input{matrix_of(source, body, count, named), {}};
  if (header) {
    const std::vector<Field> columns = header_names(source, std::move(*header), count);
    if (named) check_names_agree(source, columns, body.first_fields);
    input.labels = labels_of(columns);
  }
  if (named) input.labels = labels_of(body.first_fields);
  return input;
}

template MatrixInput<float> read_delimited(TextSource&, Separator);
template MatrixInput<double> read_delimited(TextSource&, Separator);

}  // namespace io
