/*
 * Carries out the read statements of a layer, taking items from fixed fields while a layout cursor
 * exists and from free-form text otherwise. begin_read must come first: it connects the shared
 * record to its unit, sets or clears the cursor and reads the first record. Each item call then
 * picks its way by testing that cursor, and end_read finishes the layout and drops it. The helpers
 * for whole records are built from the same begin and end calls.
 */
#include "records/layer_state.h"
#include "records/numeric_input.h"

namespace records {
namespace {

struct Field {
  std::string_view characters;
  int width;  // the descriptor's width; the characters may be fewer
};

// Fixed-field input: the next field for a data descriptor of the expected kind.
Field next_field(ReadStatement& read, LayoutItem::Kind expected) {
  const LayoutItem& item = read.cursor->next_data_descriptor(read.record);
  // The kind is checked before any characters are taken, so a mismatched item fails without
  // consuming its field.
  if (item.kind != expected) throw RecordError{error_in_format_string};
  return Field{read.record.take(static_cast<std::size_t>(item.width)), item.width};
}

// An integer field ends early at a comma; the next field starts after it.
std::string_view integer_field(ReadStatement& read) {
  std::size_t start = read.record.position();
  std::string_view field = next_field(read, LayoutItem::Kind::integer).characters;
  std::size_t comma = field.find(',');
  if (comma == std::string_view::npos) return field;
  read.record.set_position(start + comma + 1);
  // With the field "12,34" this gives "12"; a comma in the first column gives an empty text.
  return field.substr(0, comma);
}

std::int32_t integer_value(ReadStatement& read, std::string_view text) {
  // Marked first, because nothing after the conversion would run if it threw.
  read.record.mark_value(text);
  return convert_integer(text);
}

// A w of 4 or more gives the last 4 characters of the field filled up with
// blanks to w; a smaller w gives the field's characters, then blanks.
Word word_from_field(Field field) {
  if (field.width < 4) return Word::of(field.characters);
  Word word;
  for (std::size_t i = 0; i < 4; ++i) {
    // A width of 6 reads columns 2 to 5, so "ABCDEF" gives "CDEF". If the record held only "ABCD"
    // of that field, the columns give "CD" and the last two places stay as the new Word has them.
    std::size_t column = static_cast<std::size_t>(field.width) - 4 + i;
    if (column < field.characters.size()) word.chars[i] = field.characters[column];
  }
  return word;
}

}  // namespace

void RecordLayer::begin_read(UnitId unit, const ParsedLayout* layout) {
  State& state = *state_;
  state.start(StatementKind::read, unit);
  state.run_step([&] {
    // Thrown inside the step, so that a bad layout fails as this read statement, before the unit
    // is looked up.
    if (layout && layout->error != 0) throw RecordError{layout->error};
    ReadStatement& read = state.read;
    // A statement that failed never reached end_read, so its cursor may still be here and would
    // turn a free-form read into a fixed-field one.
    read.cursor.reset();
    read.free_form = FreeFormReader(read.record);
    read.record.start(state.units.for_input(unit));
    if (layout) read.cursor.emplace(*layout);
    read.record.read_next();
  });
}

void RecordLayer::read_item(std::int32_t& value) {
  ReadStatement& read = state_->read;
  state_->run_step([&] {
    if (read.cursor) {
      value = integer_value(read, integer_field(read));
      return;
    }
    std::string_view text;
    // When next_value returns false, the caller's variable keeps its old value.
    if (read.free_form.next_value(text)) value = integer_value(read, text);
  });
}

void RecordLayer::read_item(float& value) {
  ReadStatement& read = state_->read;
  state_->run_step([&] {
    if (read.cursor) throw RecordError{error_in_format_string};
    read.free_form.next_reals(std::span<float>(&value, 1));
  });
}

void RecordLayer::read_item(double& value) { read_items(std::span<double>(&value, 1)); }

void RecordLayer::read_items(std::span<double> values) {
  ReadStatement& read = state_->read;
  state_->run_step([&] {
    if (read.cursor) throw RecordError{error_in_format_string};
    read.free_form.next_doubles(values);
  });
}

void RecordLayer::read_item(Word& word) {
  ReadStatement& read = state_->read;
  state_->run_step([&] {
    if (read.cursor) {
      word = word_from_field(next_field(read, LayoutItem::Kind::text));
      return;
    }
    std::string_view text;
    if (read.free_form.next_value(text)) word = Word::of(text);
  });
}

void RecordLayer::read_items(std::span<float> values) {
  ReadStatement& read = state_->read;
  state_->run_step([&] {
    if (read.cursor) throw RecordError{error_in_format_string};
    read.free_form.next_reals(values);
  });
}

void RecordLayer::end_read() {
  ReadStatement& read = state_->read;
  state_->run_step([&] {
    if (read.cursor) read.cursor->finish_layout(read.record);
    read.cursor.reset();
  });
}

bool RecordLayer::at_end_of_data(int number) {
  State& state = *state_;
  state.start(StatementKind::read, unit(number));
  bool at_end = false;
  state.run_step([&] {
    Connection& connection = state.units.for_input(unit(number));
    // The system is asked only when every held character has been taken; data still waiting in the
    // buffer answer at once.
    at_end = connection.taken == connection.held && !fill_input(connection);
  });
  return at_end;
}

std::string_view RecordLayer::read_record(int number) {
  begin_read(unit(number), nullptr);
  std::string_view text;
  // The view can be returned after end_read because, without a cursor, that call leaves the record
  // alone.
  state_->run_step([&] { text = state_->read.record.expanded_text(); });
  end_read();
  return text;
}

bool RecordLayer::read_record_is_blank(int number) {
  begin_read(unit(number), nullptr);
  // An empty record counts as blank too, since the search then finds nothing.
  const bool blank = state_->read.record.text().find_first_not_of(" \t") == std::string_view::npos;
  end_read();
  return blank;
}

std::size_t RecordLayer::current_line() const { return state_->read.record.line(); }

}  // namespace records
