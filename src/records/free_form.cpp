#include "records/free_form.h"

#include "records/numeric_input.h"

namespace records {

bool FreeFormReader::next_value(std::string_view& text) {
  if (ended_by_slash_) return false;
  if (repeats_left_ > 0) {
    --repeats_left_;
    text = repeat_text_;
    return !repeat_is_null_;
  }
  Found found = seek_value();
  if (found == Found::slash) {
    ended_by_slash_ = true;
    return false;
  }
  if (found == Found::null) return false;

  text = value_text(true);
  if (!record_->at_end() && record_->current() == '*') {
    std::int64_t count = convert_repeat_count(text);
    record_->set_position(record_->position() + 1);
    // The value proper is sought afresh: blanks and record ends after the
    // asterisk are skipped, and a comma or slash there makes the r items null.
    comma_may_follow_ = false;
    found = seek_value();
    repeat_is_null_ = found != Found::value;
    if (found == Found::slash) ended_by_slash_ = true;
    repeat_text_ = repeat_is_null_ ? std::string_view{} : value_text(false);
    if (!repeat_is_null_) skip_separator();
    repeats_left_ = count > 1 ? count - 1 : 0;
    text = repeat_text_;
    return !repeat_is_null_;
  }
  skip_separator();
  return true;
}

FreeFormReader::Found FreeFormReader::seek_value() {
  InputRecord& record = *record_;
  for (;;) {
    while (!record.at_end() && is_blank(record.current())) record.set_position(record.position() + 1);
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
    if (c == ',' || c == '/' || is_blank(c) || (stop_at_asterisk && c == '*')) break;
    ++end;
  }
  record.set_position(end);
  return line.substr(start, end - start);
}

// After a value text: a comma that ends it is consumed; blanks that end it
// are skipped together with a comma that follows them on the record; a
// slash stays for the next item; at the record's end a comma may still come.
void FreeFormReader::skip_separator() {
  InputRecord& record = *record_;
  if (record.at_end()) {
    comma_may_follow_ = true;
    return;
  }
  char c = record.current();
  if (c == ',') {
    record.set_position(record.position() + 1);
  } else if (is_blank(c)) {
    while (!record.at_end() && is_blank(record.current())) record.set_position(record.position() + 1);
    if (!record.at_end() && record.current() == ',') record.set_position(record.position() + 1);
  }
}

bool FreeFormReader::is_blank(char c) const { return c == ' ' || c == '\t'; }

}  // namespace records
