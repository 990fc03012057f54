#include "records/input_record.h"

#include <cstring>

#include "records/failure_codes.h"
#include "records/numeric_input.h"
#include "records/system_calls.h"

namespace records {
namespace {

int settled_tab_size = -1;

}  // namespace

int tab_size() {
  if (settled_tab_size < 0) settled_tab_size = tab_size_from(system_calls().environment("TABSIZE"));
  return settled_tab_size;
}

void forget_tab_size() { settled_tab_size = -1; }

void InputRecord::read_next() {
  characters_.clear();
  position_ = 0;
  Connection& connection = *connection_;
  for (;;) {
    if (connection.taken == connection.held && !fill_input(connection)) {
      throw RecordError{read_past_end_of_file};
    }
    const char* begin = connection.buffer.get() + connection.taken;
    const char* end = connection.buffer.get() + connection.held;
    const char* line_end = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (line_end) {
      append_segment(begin, line_end);
      connection.taken += static_cast<std::size_t>(line_end - begin) + 1;
      return;
    }
    append_segment(begin, end);
    connection.taken = connection.held;
  }
}

void InputRecord::append_segment(const char* begin, const char* end) {
  while (begin < end) {
    const char* plain = begin;
    while (plain < end && *plain != '\r' && *plain != '\t') ++plain;
    characters_.append(begin, plain);
    if (plain == end) return;
    if (*plain == '\t') {
      int size = tab_size();
      if (size > 0) {
        std::size_t column = characters_.size();
        characters_.append(static_cast<std::size_t>(size) - column % static_cast<std::size_t>(size), ' ');
      } else {
        characters_.push_back('\t');
      }
    }
    begin = plain + 1;
  }
}

std::string_view InputRecord::take(std::size_t width) {
  std::size_t start = position_ < characters_.size() ? position_ : characters_.size();
  std::string_view field = std::string_view(characters_).substr(start, width);
  position_ = start + field.size();
  return field;
}

void InputRecord::move_right(int columns) {
  position_ += static_cast<std::size_t>(columns);
  if (position_ > characters_.size()) position_ = characters_.size();
}

}  // namespace records
