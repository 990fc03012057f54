#include "records/read_statement.h"

#include <optional>

#include "records/free_form.h"
#include "records/input_record.h"
#include "records/numeric_input.h"
#include "records/statement.h"

namespace records {
namespace {

struct ReadStatement {
  InputRecord record;
  std::optional<LayoutCursor> cursor;  // empty for free-form input
  FreeFormReader free_form{record};
};

ReadStatement read_in_progress;

ReadStatement& statement() { return read_in_progress; }

struct Field {
  std::string_view characters;
  int width;  // the descriptor's width; the characters may be fewer
};

// Fixed-field input: the next field for a data descriptor of the expected kind.
Field next_field(LayoutItem::Kind expected) {
  ReadStatement& read = statement();
  const LayoutItem& item = read.cursor->next_data_descriptor(read.record);
  if (item.kind != expected) throw RecordError{error_in_format_string};
  return Field{read.record.take(static_cast<std::size_t>(item.width)), item.width};
}

// An integer field ends early at a comma; the next field starts after it.
std::string_view integer_field() {
  ReadStatement& read = statement();
  std::size_t start = read.record.position();
  std::string_view field = next_field(LayoutItem::Kind::integer).characters;
  std::size_t comma = field.find(',');
  if (comma == std::string_view::npos) return field;
  read.record.set_position(start + comma + 1);
  return field.substr(0, comma);
}

// A w of 4 or more gives the last 4 characters of the field filled up with
// blanks to w; a smaller w gives the field's characters, then blanks.
Word word_from_field(Field field) {
  if (field.width < 4) return Word::of(field.characters);
  Word word;
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t column = static_cast<std::size_t>(field.width) - 4 + i;
    if (column < field.characters.size()) word.chars[i] = field.characters[column];
  }
  return word;
}

}  // namespace

void begin_read(UnitId unit, const ParsedLayout* layout) {
  current_statement() = StatementContext{StatementKind::read, unit};
  run_statement_step([&] {
    if (layout && layout->error != 0) throw RecordError{layout->error};
    ReadStatement& read = statement();
    read.cursor.reset();
    read.free_form = FreeFormReader(read.record);
    read.record.start(connection_for_input(unit));
    if (layout) read.cursor.emplace(*layout);
    read.record.read_next();
  });
}

void read_item(std::int32_t& value) {
  run_statement_step([&] {
    ReadStatement& read = statement();
    if (read.cursor) {
      value = convert_integer(integer_field());
      return;
    }
    std::string_view text;
    if (read.free_form.next_value(text)) value = convert_integer(text);
  });
}

void read_item(float& value) {
  run_statement_step([&] {
    ReadStatement& read = statement();
    if (read.cursor) throw RecordError{error_in_format_string};
    read.free_form.next_real(value);
  });
}

void read_item(Word& word) {
  run_statement_step([&] {
    ReadStatement& read = statement();
    if (read.cursor) {
      word = word_from_field(next_field(LayoutItem::Kind::text));
      return;
    }
    std::string_view text;
    if (read.free_form.next_value(text)) word = Word::of(text);
  });
}

void read_items(std::span<float> values) {
  run_statement_step([&] {
    ReadStatement& read = statement();
    if (read.cursor) throw RecordError{error_in_format_string};
    for (float& value : values) read.free_form.next_real(value);
  });
}

void end_read() {
  run_statement_step([] {
    ReadStatement& read = statement();
    if (read.cursor) read.cursor->finish_layout(read.record);
    read.cursor.reset();
  });
}

}  // namespace records
