#include "io/observation_table.h"

#include <string>
#include <string_view>

#include "io/labels.h"
#include "io/matrix_input.h"
#include "io/numbers.h"
#include "io/read_error.h"
#include "io/text_source.h"

namespace io {
namespace {

enum class Separator { comma, tab, blanks, semicolon };

bool is_separator(char c, Separator separator) {
  switch (separator) {
    case Separator::comma: return c == ',';
    case Separator::tab: return c == '\t';
    case Separator::blanks: return c == ' ' || c == '\t';
    case Separator::semicolon: return c == ';';
  }
  return false;
}

// Blanks around a field that are not part of it.
bool is_padding(char c, Separator separator) {
  return (c == ' ' || c == '\t') && !is_separator(c, separator);
}

Separator separator_of(std::optional<Format> format, const std::string& first_line) {
  if (format == Format::csv) return Separator::comma;
  if (format == Format::csv2) return Separator::semicolon;
  if (format == Format::tsv) return first_line.find('\t') != std::string::npos ? Separator::tab : Separator::blanks;
  if (first_line.find('\t') != std::string::npos) return Separator::tab;
  if (first_line.find(';') != std::string::npos) return Separator::semicolon;
  if (first_line.find(',') != std::string::npos) return Separator::comma;
  return Separator::blanks;
}

void append(TextSource& source, Word& field, char c) {
  if (field.text.size() == longest_field) {
    source.fail(field.place, "a field longer than " + std::to_string(longest_field) + " bytes");
  }
  field.text += c;
}

Word read_field(TextSource& source, Separator separator) {
  while (!source.at_end() && is_padding(source.peek(), separator)) source.take();
  Word field{{}, source.place()};
  if (source.peek() == '"') {
    source.take();
    for (;;) {
      if (source.at_end()) source.fail(field.place, "a quote that is never closed");
      const char c = source.take();
      if (c == '"' && source.peek() != '"') break;
      if (c == '"') source.take();
      append(source, field, c);
    }
    while (!source.at_end() && is_padding(source.peek(), separator)) source.take();
    if (source.peek() != '\n' && !is_separator(source.peek(), separator)) {
      source.fail(source.place(), "text after the closing quote");
    }
    return field;
  }
  while (source.peek() != '\n' && !is_separator(source.peek(), separator)) append(source, field, source.take());
  while (!field.text.empty() && is_padding(field.text.back(), separator)) field.text.pop_back();
  return field;
}

// The fields of the next line that holds any; false at the end.
bool read_record(TextSource& source, Separator separator, std::vector<Word>& fields) {
  fields.clear();
  for (;;) {
    if (source.at_end()) return false;
    while (!source.at_end() && (source.peek() == ' ' || (separator != Separator::tab && source.peek() == '\t'))) {
      source.take();
    }
    if (source.peek() != '\n') break;
    source.take();
  }
  for (;;) {
    fields.push_back(read_field(source, separator));
    if (separator == Separator::blanks) source.skip_blanks();
    if (source.peek() == '\n') {
      source.take();
      return true;
    }
    if (separator != Separator::blanks) source.take();
  }
}

bool names_something(const Word& field, char decimal_mark) {
  return !field.text.empty() && !is_number(field.text, decimal_mark);
}

bool is_header(const std::vector<Word>& first, char decimal_mark) {
  if (first.front().text.empty()) return true;
  for (const Word& field : first) {
    if (names_something(field, decimal_mark)) return true;
  }
  return false;
}

core::Labels labels_of(const TextSource& source, const std::vector<Word>& names) {
  core::Labels labels(names.size() + 1);
  for (std::size_t t = 1; t <= names.size(); ++t) {
    const Word& name = names[t - 1];
    const std::string refusal = unfit_label(t, name.text);
    if (!refusal.empty()) source.fail(name.place, refusal);
    labels[t] = name.text;
  }
  if (const auto repeat = core::repeated_label(labels)) {
    const Word& first = names[static_cast<std::size_t>(repeat->first) - 1];
    source.fail(names[static_cast<std::size_t>(repeat->second) - 1].place,
                "row " + std::to_string(repeat->second) + " has the name " + shown(first.text) + " of row " +
                    std::to_string(repeat->first) + " (" + place_text(first.place) +
                    "): names must tell the things apart");
  }
  return labels;
}

}  // namespace

ObservationTable read_observation_table(InputText& input, std::optional<Format> format) {
  const FirstLines lines = first_lines(input);
  const Separator separator = separator_of(format, lines.first);
  const char decimal_mark = separator == Separator::semicolon ? ',' : '.';
  TextSource source(input, true);
  std::vector<Word> first;
  if (!read_record(source, separator, first)) source.fail({}, "the file holds no observations");

  std::optional<std::vector<Word>> header;
  std::vector<Word> fields;
  if (is_header(first, decimal_mark)) {
    header = std::move(first);
    if (!read_record(source, separator, fields)) source.fail({}, "the file holds a header and no observations");
  } else {
    fields = std::move(first);
  }
  const std::size_t width = fields.size();
  const Place first_row = fields.front().place;
  const bool named = header ? header->front().text.empty() || header->size() + 1 == width
                            : names_something(fields.front(), decimal_mark);
  if (header && header->size() != width && header->size() + 1 != width) {
    source.fail(header->front().place, "the header holds " + count_text(header->size(), "field") + ", line " +
                                           std::to_string(first_row.line) + " holds " + std::to_string(width));
  }
  ObservationTable table;
  table.columns = named ? width - 1 : width;
  std::vector<Word> names;
  do {
    if (fields.size() != width) {
      source.fail(fields.front().place, "the line holds " + count_text(fields.size(), "field") + ", line " +
                                            std::to_string(first_row.line) + " holds " + std::to_string(width));
    }
    if (named) names.push_back(std::move(fields.front()));
    for (std::size_t k = named ? 1 : 0; k < width; ++k) {
      table.values.push_back(value_of<double>(source, fields[k], decimal_mark));
    }
    ++table.rows;
  } while (read_record(source, separator, fields));
  check_count(source, first_row, table.rows);
  if (named) table.labels = labels_of(source, names);
  return table;
}

}  // namespace io
