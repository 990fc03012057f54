/*
 * Translates failures of the record layer into ReadError, choosing for each code the words and how
 * much of the place to give.
 */
#include "io/read_failure.h"

#include <cerrno>

#include "io/input_text.h"
#include "records/failure_codes.h"

namespace io {
namespace {

std::string open_message(const records::Failure& failure) {
  // Two codes get the wording of open_failure; the others keep the record layer's own message.
  return failure.code == ENOENT || failure.code == EISDIR ? open_failure(failure.code) : failure.message;
}

// The value as it stands, without the blanks of a fixed field around it.
std::string quoted(const std::string& value) {
  // A value of blanks alone has no first character to cut from and is shown as an empty pair of
  // quotes.
  const std::size_t first = value.find_first_not_of(' ');
  const std::size_t last = value.find_last_not_of(' ');
  return shown(first == std::string::npos ? std::string() : value.substr(first, last - first + 1));
}

}  // namespace

ReadError read_error(const std::string& path, const records::Failure& failure, std::size_t ended_line,
                     std::string ended_message) {
  // Tested before the codes, since a failed open has no line or column to point at.
  if (failure.statement && failure.statement->kind == records::StatementKind::open) {
    return read_error_at(path, 0, 0, open_message(failure));
  }
  const records::InputPlace place = failure.input.value_or(records::InputPlace{});
  switch (failure.code) {
    case records::illegal_character: return read_error_at(path, place.line, place.column, quoted(place.value) + " is not a number");
    case records::integer_out_of_range:
      return read_error_at(path, place.line, place.column, quoted(place.value) + " is out of range");
    case records::buffer_allocation_failed: return read_error_at(path, place.line, 0, "the line is too long to be read");
    // Only this case uses the caller's `ended_line` and `ended_message`, and only when the data
    // ended between lines; an unended line is reported at the failure's own place.
    case records::read_past_end_of_file:
      if (place.unended_line) return read_error_at(path, place.line, 0, "the last line has no line end");
      return read_error_at(path, ended_line, 0, std::move(ended_message));
    default: return read_error_at(path, place.line, 0, failure.message);
  }
}

}  // namespace io
