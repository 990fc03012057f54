#include "records/free_form.h"

#include <algorithm>
#include <cstdint>

#include "records/failure_codes.h"
#include "records/numeric_input.h"
#include "records/real_scanner.h"

namespace records {

// The loops below read the character after a record's last one without
// testing the end: it is a line feed or a carriage return (input_record.h),
// neither a blank nor a separator nor one of a number's characters.

namespace {

bool is_blank_character(char c) { return c == ' ' || c == '\t'; }

// Whether c is one of the characters of `set` (all below 64).
template <char... set>
bool is_one_of(char c) {
  constexpr std::uint64_t bits = ((std::uint64_t{1} << set) | ...);
  const auto code = static_cast<unsigned char>(c);
  return code < 64 && ((bits >> code) & 1) != 0;
}

// What ends a number that is its whole value text: blanks, a comma, a
// slash, or the record's end (the line feed or carriage return after it).
bool ends_plain_value(char c) { return is_one_of<' ', '\t', ',', '/', '\n', '\r'>(c); }

// What a search for the next value stops at other than a value: a comma, a
// slash, the record's end.
bool stops_search(char c) { return is_one_of<',', '/', '\n', '\r'>(c); }

// The characters that end a value text; an asterisk too where a repeat
// count may end there.
bool ends_value_text(char c, bool stop_at_asterisk) {
  return c == ' ' || c == ',' || c == '/' || c == '\t' || (stop_at_asterisk && c == '*');
}

const char* skip_blanks(const char* p) {
  while (is_blank_character(*p)) ++p;
  return p;
}

// Where the next item starts after a value whose text ends at `p`: a comma
// that ends it is consumed; blanks that end it are skipped together with a
// comma that follows them; a slash stays for the next item.
const char* past_separator(const char* p) {
  p = skip_blanks(p);
  return *p == ',' ? p + 1 : p;
}

// Where the value text that runs on from `from` in `line` ends.
std::size_t value_text_end(std::string_view line, std::size_t from, bool stop_at_asterisk) {
  while (from < line.size() && !ends_value_text(line[from], stop_at_asterisk)) ++from;
  return from;
}

}  // namespace

[[gnu::always_inline]] inline FreeFormReader::ScannedNumber FreeFormReader::scan_number(const char* p, const char* end) {
  const ParsedReal real = scan_real(p, end);
  return {real.end, real.kind != ParsedReal::Kind::number, real_value(real)};
}

inline FreeFormReader::Cursor FreeFormReader::cursor() const {
  const std::string_view line = record_->text();
  return Cursor{line.data(), line.data() + line.size(), line.data() + record_->position()};
}

inline void FreeFormReader::keep(const Cursor& cursor) {
  record_->set_position(static_cast<std::size_t>(cursor.p - cursor.begin));
}

// Blanks are skipped, and record ends with them, up to the first other
// character, which decides.
inline FreeFormReader::Found FreeFormReader::seek(Cursor& cursor) {
  for (;;) {
    cursor.p = skip_blanks(cursor.p);
    const char c = *cursor.p;
    if (!stops_search(c)) {
      comma_may_follow_ = false;
      return Found::value;
    }
    if (c == ',') {
      ++cursor.p;
      if (!comma_may_follow_) return Found::null;
      comma_may_follow_ = false;  // the comma completes the separator of the value before
      continue;
    }
    if (c == '/') {
      comma_may_follow_ = false;
      ended_by_slash_ = true;  // this item and every later one keep their content
      return Found::slash;
    }
    // The record's end: its line feed or carriage return.
    record_->read_next();
    cursor = this->cursor();
  }
}

FreeFormReader::Found FreeFormReader::seek_value() {
  Cursor at = cursor();
  const Found found = seek(at);
  keep(at);
  return found;
}

// After a value text ending at `end`; at the record's end a comma may
// follow on a later record.
void FreeFormReader::end_value_at(std::size_t end) {
  const std::string_view line = record_->text();
  comma_may_follow_ = end == line.size();
  record_->set_position(static_cast<std::size_t>(past_separator(line.data() + end) - line.data()));
}

std::string_view FreeFormReader::value_text(bool stop_at_asterisk) {
  const std::string_view line = record_->text();
  const std::size_t start = record_->position();
  const std::size_t end = value_text_end(line, start, stop_at_asterisk);
  record_->set_position(end);
  return line.substr(start, end - start);
}

// The value proper after a repeat count: its number scanned from the
// position, its text running on to its separator (an asterisk does not end
// it).
FreeFormReader::ScannedValue FreeFormReader::scan_value() {
  const std::string_view line = record_->text();
  const std::size_t start = record_->position();
  ScannedValue scanned;
  scanned.number = scan_number(line.data() + start, line.data() + line.size());
  const std::size_t end = value_text_end(line, static_cast<std::size_t>(scanned.number.end - line.data()), false);
  scanned.text = line.substr(start, end - start);
  record_->set_position(end);
  return scanned;
}

bool FreeFormReader::at_asterisk() const { return !record_->at_end() && record_->current() == '*'; }

// A value text followed by an asterisk is a repeat count r; the value
// proper is sought afresh after the asterisk (blanks and record ends
// skipped), and a comma or slash there makes the r items null. Returns
// whether a value follows, the position standing at it.
bool FreeFormReader::start_repeat(std::string_view count_text) {
  record_->mark_value(count_text);
  const std::int64_t count = convert_repeat_count(count_text);
  record_->set_position(record_->position() + 1);
  comma_may_follow_ = false;
  repeat_is_null_ = seek_value() != Found::value;
  repeats_left_ = count > 1 ? count - 1 : 0;
  repeat_text_ = {};
  repeat_real_.reset();
  return !repeat_is_null_;
}

float FreeFormReader::value_of(const ScannedValue& scanned) {
  const char* const text_end = scanned.text.data() + scanned.text.size();
  if (!scanned.number.rest_ignored && !only_number_characters(scanned.number.end, text_end)) {
    record_->mark_value(scanned.text);
    throw RecordError{illegal_character};
  }
  return scanned.number.value;
}

float FreeFormReader::repeated_real() {
  if (!repeat_real_) {
    record_->mark_value(repeat_text_);
    repeat_real_ = convert_real(repeat_text_);
  }
  return *repeat_real_;
}

// The real value whose number has been scanned from `start`, when that
// number is not its whole text: the text runs on to its separator, or is
// the count of a repeat.
void FreeFormReader::finish_real(float& value, std::size_t start, ScannedNumber number) {
  const std::string_view line = record_->text();
  const std::size_t end = value_text_end(line, static_cast<std::size_t>(number.end - line.data()), true);
  record_->set_position(end);
  const std::string_view text = line.substr(start, end - start);
  if (!at_asterisk()) {
    value = value_of({text, number});
    end_value_at(end);
    return;
  }
  if (!start_repeat(text)) return;
  const ScannedValue repeated = scan_value();
  repeat_text_ = repeated.text;
  value = value_of(repeated);
  repeat_real_ = value;
  end_value_at(record_->position());
}

// The items that a repeat still has to fill, at most up to `last`.
float* FreeFormReader::repeat_into(float* item, float* last) {
  const std::int64_t count = std::min<std::int64_t>(repeats_left_, last - item);
  repeats_left_ -= count;
  if (repeat_is_null_) return item + count;
  return std::fill_n(item, count, repeated_real());
}

bool FreeFormReader::next_value(std::string_view& text) {
  if (ended_by_slash_) return false;
  if (repeats_left_ > 0) {
    --repeats_left_;
    text = repeat_text_;
    return !repeat_is_null_;
  }
  if (seek_value() != Found::value) return false;
  text = value_text(true);
  if (at_asterisk()) {
    if (!start_repeat(text)) return false;
    repeat_text_ = value_text(false);
    text = repeat_text_;
  }
  end_value_at(record_->position());
  return true;
}

void FreeFormReader::next_doubles(std::span<double> items) {
  for (double& item : items) {
    std::string_view text;
    if (!next_value(text)) continue;
    record_->mark_value(text);
    item = convert_real_to_double(text);
  }
}

void FreeFormReader::next_reals(std::span<float> items) {
  float* item = items.data();
  float* const last = item + items.size();
  Cursor at = cursor();
  while (item != last && !ended_by_slash_) {
    if (repeats_left_ > 0) {
      item = repeat_into(item, last);
      continue;
    }
    if (seek(at) != Found::value) {
      ++item;
      continue;
    }
    // Values one after the other, each a number that is its whole text.
    for (;;) {
      const ScannedNumber number = scan_number(at.p, at.end);
      const char next = *number.end;
      if (!ends_plain_value(next)) [[unlikely]] {
        keep(at);
        finish_real(*item++, static_cast<std::size_t>(at.p - at.begin), number);
        at = cursor();
        break;
      }
      *item++ = number.value;
      // A blank or a comma, and the next value right after it: straight on
      // to that value, as the search for it would find it.
      if ((next == ' ' || next == ',') && !ends_plain_value(number.end[1]) && item != last) {
        at.p = number.end + 1;
        continue;
      }
      comma_may_follow_ = number.end == at.end;
      at.p = past_separator(number.end);
      break;
    }
  }
  keep(at);
}

}  // namespace records
