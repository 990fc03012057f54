#pragma once
// Internal to the record layer: free-form input, the values of a read
// statement found by their separators (blanks, commas, record ends, a
// slash), with null values and repeat counts r*value.

#include <cstdint>
#include <string_view>

#include "records/input_record.h"

namespace records {

class FreeFormReader {
 public:
  explicit FreeFormReader(InputRecord& record) : record_(&record) {}

  // The value text for the next item; false when the item keeps its
  // previous content (a null value, or the statement ended by a slash).
  bool next_value(std::string_view& text);

  // The next real item: stored into `value` unless the item keeps its
  // previous content.
  void next_real(float& value);

 private:
  enum class Found { value, null, slash };

  bool next_plain_value(std::string_view& text);
  bool next_plain_real(float& value);
  void end_value_at(std::size_t end);
  Found seek_value();
  std::string_view value_text(bool stop_at_asterisk);

  InputRecord* record_;
  std::int64_t repeats_left_ = 0;
  bool repeat_is_null_ = false;
  std::string_view repeat_text_;
  bool ended_by_slash_ = false;
  // The last value ran up to the end of its record and no comma has followed.
  bool comma_may_follow_ = false;
};

}  // namespace records
