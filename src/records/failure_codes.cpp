/*
 * Turns a failure code into its message text, from the fixed table here for the layer's own codes
 * and from the C library for system error numbers.
 */
#include "records/failure_codes.h"

#include <cstring>

#include "records/failure.h"

namespace records {

std::string_view layer_message(int code) {
  switch (code) {
    case buffer_allocation_failed: return "Buffer allocation failed";
    case error_in_format_string: return "Error in format string";
    case illegal_repeat_count: return "Illegal repeat count";
    case format_missing_opening: return "Format string missing opening (";
    case format_unmatched_parens: return "Format string has unmatched parens";
    case format_unmatched_quotes: return "Format string has unmatched quotes";
    case non_repeatable_descriptor: return "Non-repeatable format descriptor";
    case read_past_end_of_file: return "Attempt to read past end of file";
    case format_group_overflow: return "Format group table overflow";
    case illegal_character: return "Illegal character in numeric input";
    case integer_out_of_range: return "Integer out of range in numeric input";
    case unit_not_connected: return "Unit is not connected";
    case unit_open_for_reading: return "Unit is open for reading only";
    case count_out_of_range: return "Number of things must be from 2 to 100";
    case no_pair_within_limits: return "No pair of groups to join within the proximity limits";
    case inconsistent_history: return "Merge history is inconsistent";
    // A code without a case gives an empty text, so the caller gets an empty message instead of an
    // exception.
    default: return {};
  }
}

std::string failure_message(int code) {
  if (code >= 10000) return std::string(layer_message(code));
  // The reentrant form: layers of several threads may fail at once.
  char text[256];
  // This form returns a pointer to the text, which may be a string of the library's own and not
  // `text`, so the returned pointer is what counts. The std::string copies it before the buffer
  // goes out of scope.
  return strerror_r(code, text, sizeof text);
}

}  // namespace records
