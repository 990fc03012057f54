#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/free_form.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: free-form input, the values of a read
// statement found by their separators (blanks, commas, record ends, a
// slash), with null values and repeat counts r*value.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "records/input_record.h"

namespace records {

class FreeFormReader {
 public:
  explicit FreeFormReader(InputRecord& record) : record_(&record) {}

  // The value text for the next item; false when the item keeps its
  // previous content (a null value, or the statement ended by a slash).
  bool next_value(std::string_view& text);

  // The next real items, in turn: each is stored unless it keeps its
  // previous content. A value's text is scanned once, where it stands, and
  // a repeated value is converted once for all its items.
  void next_reals(std::span<float> items);

  // The same for items of double precision, each value's text converted
  // by convert_real_to_double: for the front ends, not for upgma.
  void next_doubles(std::span<double> items);

  // Whether a slash has ended the statement: every later item keeps its
  // previous content.
  bool ended_by_slash() const { return ended_by_slash_; }

 private:
  enum class Found { value, null, slash };

  // Where the reading stands in the current record, held in registers
  // while values follow one another.
  struct Cursor {
    const char* begin;  // the record's first character
    const char* end;    // just past its last
    const char* p;
  };

  // A number scanned where a value text begins: where the scan stopped,
  // whether the rest of the text is ignored (after INF or NaN) or must
  // hold a number's characters only, and the number's value.
  struct ScannedNumber {
    const char* end;
    bool rest_ignored;
    float value;
  };
  // A value text and its number, scanned together.
  struct ScannedValue {
    std::string_view text;
    ScannedNumber number;
  };

  static ScannedNumber scan_number(const char* p, const char* end);
  Cursor cursor() const;
  void keep(const Cursor& cursor);
  Found seek(Cursor& cursor);
  Found seek_value();
  std::string_view value_text(bool stop_at_asterisk);
  ScannedValue scan_value();
  bool at_asterisk() const;
  bool start_repeat(std::string_view count_text);
  void finish_real(float& value, std::size_t start, ScannedNumber number);
  float value_of(const ScannedValue& scanned);
  float repeated_real();
  float* repeat_into(float* item, float* last);
  void end_value_at(std::size_t end);

  InputRecord* record_;
  std::int64_t repeats_left_ = 0;
  bool repeat_is_null_ = false;
  std::string_view repeat_text_;
  // The repeated value as a real, converted at its first use.
  std::optional<float> repeat_real_;
  bool ended_by_slash_ = false;
  // The last value ran up to the end of its record and no comma has followed.
  bool comma_may_follow_ = false;
};

}  // namespace records
