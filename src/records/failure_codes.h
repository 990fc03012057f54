#pragma once
// Failure codes of the record layer. Codes from 10000 up are the layer's own
// messages; a code below 10000 is a system error number (errno).

#include <string_view>

namespace records {

enum FailureCode : int {
  buffer_allocation_failed = 10004,
  error_in_format_string = 10006,
  illegal_repeat_count = 10007,
  format_missing_opening = 10009,
  format_unmatched_parens = 10010,
  format_unmatched_quotes = 10011,
  non_repeatable_descriptor = 10012,
  read_past_end_of_file = 10013,
  format_group_overflow = 10015,
  illegal_character = 10016,
  // Beyond the classic table: a free-form integer that does not fit 32 bits.
  integer_out_of_range = 10073,
  // A read or write on a unit number that no open has connected.
  unit_not_connected = 10074,
  // A write on a unit opened for reading only.
  unit_open_for_reading = 10075,
  // Failures that upgma's stages find in what they read, reported as the
  // layer reports its own.
  count_out_of_range = 10076,
  no_pair_within_limits = 10077,
  inconsistent_history = 10078,
};

// The text of a layer code (10000 and up); empty for a code without one.
std::string_view layer_message(int code);

// Thrown by the layer's pure parts (layout walk, conversions); the statement
// that called them turns it into the layer's failure, naming itself.
struct RecordError {
  int code;
};

}  // namespace records
