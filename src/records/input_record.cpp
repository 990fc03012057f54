#include "records/input_record.h"

#include <cstring>

#include "records/failure_codes.h"
#include "records/numeric_input.h"
#include "records/system_calls.h"

namespace records {
namespace {

// A record holds at most the largest signed 32-bit number of characters. A
// longer one (a line of gigabytes, or tabs under a huge TABSIZE) cannot be
// had, and is refused before it can eat the memory.
constexpr std::size_t longest_record = 2147483647;

void make_room(const std::string& characters, std::size_t count) {
  if (count > longest_record - characters.size()) throw RecordError{buffer_allocation_failed};
}

}  // namespace

int TabSize::get() {
  if (settled_ < 0) settled_ = tab_size_from(calls_->environment("TABSIZE"));
  return settled_;
}

void InputRecord::read_next() {
  characters_.clear();
  position_ = 0;
  Connection& connection = *connection_;
  bool gathered = false;
  for (;;) {
    if (connection.taken == connection.held && !fill_input(connection)) {
      ended_inside_line_ = gathered;
      throw RecordError{read_past_end_of_file};
    }
    const char* begin = connection.buffer.get() + connection.taken;
    const char* end = connection.buffer.get() + connection.held;
    const char* line_end = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (!line_end) {
      append_segment(begin, end);
      gathered = true;
      connection.taken = connection.held;
      continue;
    }
    connection.taken += static_cast<std::size_t>(line_end - begin) + 1;
    ++connection.records_read;
    if (!gathered) {
      // A whole line in the buffer, perhaps ended by CR LF, with no other
      // carriage return and no tab, is the record as it stands; its line
      // end follows it.
      const char* text_end = line_end > begin && line_end[-1] == '\r' ? line_end - 1 : line_end;
      const auto length = static_cast<std::size_t>(text_end - begin);
      if (!std::memchr(begin, '\r', length) && !std::memchr(begin, '\t', length)) {
        text_ = std::string_view(begin, length);
        return;
      }
    }
    append_segment(begin, line_end);
    characters_.push_back('\n');
    text_ = std::string_view(characters_.data(), characters_.size() - 1);
    return;
  }
}

void InputRecord::append_segment(const char* begin, const char* end) {
  while (begin < end) {
    const char* plain = begin;
    while (plain < end && *plain != '\r' && *plain != '\t') ++plain;
    make_room(characters_, static_cast<std::size_t>(plain - begin));
    characters_.append(begin, plain);
    if (plain == end) return;
    if (*plain == '\t') {
      int size = tab_size_->get();
      if (size > 0) {
        std::size_t column = characters_.size();
        std::size_t blanks = static_cast<std::size_t>(size) - column % static_cast<std::size_t>(size);
        make_room(characters_, blanks);
        characters_.append(blanks, ' ');
      } else {
        make_room(characters_, 1);
        characters_.push_back('\t');
      }
    }
    begin = plain + 1;
  }
}

std::string_view InputRecord::take(std::size_t width) {
  std::size_t start = position_ < text_.size() ? position_ : text_.size();
  std::string_view field = text_.substr(start, width);
  position_ = start + field.size();
  return field;
}

InputPlace InputRecord::place(int code) const {
  InputPlace place;
  place.line = connection_->records_read;
  if (code == read_past_end_of_file) {
    ++place.line;
    place.unended_line = ended_inside_line_;
  } else if (code == illegal_character || code == integer_out_of_range) {
    // Only a conversion raises these, right after marking its value.
    place.value = std::string(marked_value_);
    place.column = static_cast<std::size_t>(marked_value_.data() - text_.data()) + 1;
  }
  return place;
}

void InputRecord::move_right(int columns) {
  position_ += static_cast<std::size_t>(columns);
  if (position_ > text_.size()) position_ = text_.size();
}

}  // namespace records
