#include "records/free_form.h"

#include "records/numeric_input.h"
#include "records/plain_real.h"

namespace records {

namespace {

bool is_blank_character(char c) { return c == ' ' || c == '\t'; }

bool ends_value_text(char c) { return c == ' ' || c == ',' || c == '/' || c == '*' || c == '\t'; }

}  // namespace

// After a value text ending at `end`: a comma that ends it is consumed;
// blanks that end it are skipped together with a comma that follows them;
// a slash stays for the next item; at the record's end a comma may follow
// on a later record.
inline void FreeFormReader::end_value_at(std::size_t end) {
  const std::string_view line = record_->text();
  const std::size_t size = line.size();
  std::size_t p = end;
  comma_may_follow_ = p == size;
  if (p < size && line[p] == ',') {
    ++p;
  } else if (p < size && line[p] != '/') {
    while (p < size && is_blank_character(line[p])) ++p;
    if (p < size && line[p] == ',') ++p;
  }
  record_->set_position(p);
}

bool FreeFormReader::next_value(std::string_view& text) {
  if (ended_by_slash_) return false;
  if (repeats_left_ > 0) {
    --repeats_left_;
    text = repeat_text_;
    return !repeat_is_null_;
  }
  if (next_plain_value(text)) return true;
  Found found = seek_value();
  if (found == Found::slash) {
    ended_by_slash_ = true;
    return false;
  }
  if (found == Found::null) return false;

  text = value_text(true);
  if (!record_->at_end() && record_->current() == '*') {
    record_->mark_value(text);
    std::int64_t count = convert_repeat_count(text);
    record_->set_position(record_->position() + 1);
    // The value proper is sought afresh: blanks and record ends after the
    // asterisk are skipped, and a comma or slash there makes the r items null.
    comma_may_follow_ = false;
    found = seek_value();
    repeat_is_null_ = found != Found::value;
    if (found == Found::slash) ended_by_slash_ = true;
    repeat_text_ = repeat_is_null_ ? std::string_view{} : value_text(false);
    if (!repeat_is_null_) end_value_at(record_->position());
    repeats_left_ = count > 1 ? count - 1 : 0;
    text = repeat_text_;
    return !repeat_is_null_;
  }
  end_value_at(record_->position());
  return true;
}

// The common case in one pass: a value on the current record, without a
// repeat count, followed by its separator. Anything else is left to the
// general search, from the same place.
bool FreeFormReader::next_plain_value(std::string_view& text) {
  const std::string_view line = record_->text();
  const std::size_t size = line.size();
  std::size_t p = record_->position();
  while (p < size && is_blank_character(line[p])) ++p;
  if (p == size || line[p] == ',' || line[p] == '/') return false;
  const std::size_t start = p;
  while (p < size && !ends_value_text(line[p])) ++p;
  if (p < size && line[p] == '*') return false;
  text = line.substr(start, p - start);
  end_value_at(p);
  return true;
}

// The same for a real item whose value text is a plain decimal number,
// converted while it is read.
bool FreeFormReader::next_plain_real(float& value) {
  const std::string_view line = record_->text();
  const std::size_t size = line.size();
  std::size_t p = record_->position();
  while (p < size && is_blank_character(line[p])) ++p;
  if (p == size || line[p] == ',' || line[p] == '/') return false;
  float converted;
  const std::size_t length = read_plain_real(line.substr(p), converted);
  const std::size_t end = p + length;
  if (length == 0 || (end < size && (!ends_value_text(line[end]) || line[end] == '*'))) return false;
  value = converted;
  end_value_at(end);
  return true;
}

void FreeFormReader::next_real(float& value) {
  if (!ended_by_slash_ && repeats_left_ == 0 && next_plain_real(value)) return;
  std::string_view text;
  if (next_value(text)) {
    record_->mark_value(text);
    value = convert_real(text);
  }
}

FreeFormReader::Found FreeFormReader::seek_value() {
  InputRecord& record = *record_;
  for (;;) {
    while (!record.at_end() && is_blank_character(record.current())) record.set_position(record.position() + 1);
    if (record.at_end()) {
      record.read_next();
      continue;
    }
    char c = record.current();
    if (c == '/') {
      comma_may_follow_ = false;
      return Found::slash;
    }
    if (c == ',') {
      record.set_position(record.position() + 1);
      if (comma_may_follow_) {
        comma_may_follow_ = false;  // completes the separator of the value before
        continue;
      }
      return Found::null;
    }
    comma_may_follow_ = false;
    return Found::value;
  }
}

std::string_view FreeFormReader::value_text(bool stop_at_asterisk) {
  InputRecord& record = *record_;
  std::string_view line = record.text();
  std::size_t start = record.position();
  std::size_t end = start;
  while (end < line.size()) {
    char c = line[end];
    if (c == ',' || c == '/' || is_blank_character(c) || (stop_at_asterisk && c == '*')) break;
    ++end;
  }
  record.set_position(end);
  return line.substr(start, end - start);
}


}  // namespace records
