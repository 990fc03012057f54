#include "records/input_record.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "records/failure_codes.h"
#include "records/numeric_input.h"
#include "system/system_calls.h"

namespace records {
namespace {

// A record holds at most the largest signed 32-bit number of columns. A
// longer one (a line of gigabytes, or tabs under a huge TABSIZE) cannot be
// had, and is refused before it can eat the memory.
constexpr std::size_t longest_record = 2147483647;

bool lies_in(std::string_view part, std::string_view whole) {
  const std::less_equal<const char*> not_after;
  return not_after(whole.data(), part.data()) && not_after(part.data() + part.size(), whole.data() + whole.size());
}

}  // namespace

int TabSize::get() {
  if (settled_ < 0) settled_ = tab_size_from(calls_->environment("TABSIZE"));
  return settled_;
}

void InputRecord::read_next() {
  characters_.clear();
  wide_blanks_.clear();
  columns_ = 0;
  position_ = 0;
  expanded_.clear();
  expanded_index_ = 0;
  expanded_wide_ = 0;
  blanks_owed_ = 0;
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
        columns_ = length;
        return;
      }
    }
    append_segment(begin, line_end);
    characters_.push_back('\n');
    text_ = std::string_view(characters_.data(), characters_.size() - 1);
    return;
  }
}

// Counts `count` more columns, refusing a record that would grow past the
// largest length.
void InputRecord::add_columns(std::size_t count) {
  if (count > longest_record - columns_) throw RecordError{buffer_allocation_failed};
  columns_ += count;
}

namespace {

// The first carriage return or tab in [begin, end), or end: two library
// searches, which pass over many characters at a time.
const char* first_return_or_tab(const char* begin, const char* end) {
  const void* const tab = std::memchr(begin, '\t', static_cast<std::size_t>(end - begin));
  const char* const before = tab != nullptr ? static_cast<const char*>(tab) : end;
  const void* const carriage_return = std::memchr(begin, '\r', static_cast<std::size_t>(before - begin));
  return carriage_return != nullptr ? static_cast<const char*>(carriage_return) : before;
}

}  // namespace

void InputRecord::append_segment(const char* begin, const char* end) {
  while (begin < end) {
    const char* const plain = first_return_or_tab(begin, end);
    add_columns(static_cast<std::size_t>(plain - begin));
    characters_.append(begin, plain);
    if (plain == end) return;
    if (*plain == '\t') {
      const int size = tab_size_->get();
      if (size > 0) {
        const auto tab_size = static_cast<std::size_t>(size);
        const std::size_t blanks = tab_size - columns_ % tab_size;
        add_columns(blanks);
        if (blanks > 1) wide_blanks_.push_back(WideBlank{characters_.size(), blanks});
        characters_.push_back(' ');
      } else {
        add_columns(1);
        characters_.push_back('\t');
      }
    }
    begin = plain + 1;
  }
}

// The columns of the record from the first, at least up to `column`.
std::string_view InputRecord::columns_up_to(std::size_t column) {
  if (wide_blanks_.empty()) return text_;
  while (expanded_.size() < column) {
    if (blanks_owed_ > 0) {
      const std::size_t blanks = std::min(blanks_owed_, column - expanded_.size());
      expanded_.append(blanks, ' ');
      blanks_owed_ -= blanks;
      continue;
    }
    const std::size_t index = expanded_index_++;
    if (expanded_wide_ < wide_blanks_.size() && wide_blanks_[expanded_wide_].index == index) {
      blanks_owed_ = wide_blanks_[expanded_wide_++].columns;
      continue;
    }
    expanded_.push_back(text_[index]);
  }
  return expanded_;
}

std::string_view InputRecord::take(std::size_t width) {
  const std::size_t start = std::min(position_, columns_);
  const std::size_t count = std::min(width, columns_ - start);
  position_ = start + count;
  return columns_up_to(position_).substr(start, count);
}

std::string_view InputRecord::expanded_text() { return columns_up_to(columns_); }

// The column of the character at `index` in text(): one for each character
// before it, and the further blanks of each tab before it.
std::size_t InputRecord::column_of(std::size_t index) const {
  std::size_t column = index;
  for (const WideBlank& wide : wide_blanks_) {
    if (wide.index >= index) break;
    column += wide.columns - 1;
  }
  return column;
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
    if (lies_in(marked_value_, text_)) {
      place.column = column_of(static_cast<std::size_t>(marked_value_.data() - text_.data())) + 1;
    } else {
      place.column = static_cast<std::size_t>(marked_value_.data() - expanded_.data()) + 1;
    }
  }
  return place;
}

void InputRecord::move_right(int columns) {
  position_ += static_cast<std::size_t>(columns);
  if (position_ > columns_) position_ = columns_;
}

}  // namespace records
