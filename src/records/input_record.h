#pragma once
#ifndef UPGMA_RECORDS_INTERNAL
#error "records/input_record.h is internal to the record layer: include records/records.h"
#endif
// Internal to the record layer: the current input record of a read
// statement, gathered from a connection's transfer buffer. A line feed ends
// a record; carriage returns are dropped; tabs become blanks up to the next
// tab stop.
//
// A record is held in two views. Free-form input reads its characters with
// each tab as one blank, since there a run of blanks separates values
// whatever its length; fixed-field input reads it by columns, each tab
// expanded to its tab stop, and only as far as a field reaches. So a tab
// costs the same whatever the tab size, except in the columns a layout
// reads.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/connection.h"
#include "records/failure.h"
#include "records/layout_cursor.h"
#include "system/system_calls.h"

namespace records {

// The tab size of a layer: settled at its first use from TABSIZE.
class TabSize {
 public:
  explicit TabSize(os::SystemCalls& calls) : calls_(&calls) {}
  int get();

 private:
  os::SystemCalls* calls_;
  int settled_ = -1;
};

class InputRecord final : public RecordSide {
 public:
  explicit InputRecord(TabSize& tab_size) : tab_size_(&tab_size) {}

  // The connection of the statement in progress, or none between statements.
  void start(Connection& connection) { connection_ = &connection; }
  void stop() { connection_ = nullptr; }
  bool started() const { return connection_ != nullptr; }

  // The line of the current record on its unit, from 1; 0 between statements.
  std::size_t line() const { return connection_ ? connection_->records_read : 0; }

  // Reads the next record; throws RecordError at the end of data, and with
  // buffer_allocation_failed for a record of more columns than the largest
  // signed 32-bit number.
  void read_next();

  // The record's characters, each tab as one blank (a tab left by tab size
  // 0 stays a tab), valid until the next record is read. The character
  // after the last one is a line feed or a carriage return, which no record
  // holds, so that a scan may stop at it without testing the end.
  std::string_view text() const { return text_; }
  // The position: an index into text() under free-form input, a column
  // under a layout (the two agree on a record without tabs).
  std::size_t position() const { return position_; }
  void set_position(std::size_t position) { position_ = position; }
  bool at_end() const { return position_ >= text_.size(); }
  char current() const { return text_[position_]; }

  // Fixed-field input: the next `width` columns from the position (fewer
  // at the record's end), tabs expanded; the position moves past them.
  std::string_view take(std::size_t width);

  // The record by columns, every tab expanded, valid until the next record
  // is read. Its cost grows with the columns the tabs stand for.
  std::string_view expanded_text();

  // The value text about to be converted, a part of one of the views
  // above, so that a failed conversion can tell what and where it was.
  void mark_value(std::string_view text) { marked_value_ = text; }

  // Where the statement stands when it fails with `code`: at the end of
  // data, the line that could not be had; for a failed conversion, the
  // value marked last and the column of its first character.
  InputPlace place(int code) const;

  // Layout control items on input.
  void move_right(int columns) override;
  void put(std::string_view) override {}
  void end_record() override { read_next(); }

 private:
  // A tab that stands for more than one blank: the index of its blank in
  // the characters, and the number of columns it fills.
  struct WideBlank {
    std::size_t index;
    std::size_t columns;
  };

  void append_segment(const char* begin, const char* end);
  void add_columns(std::size_t count);
  std::string_view columns_up_to(std::size_t column);
  std::size_t column_of(std::size_t index) const;

  TabSize* tab_size_;
  Connection* connection_ = nullptr;
  // A line that lies whole in the transfer buffer and needs no change is
  // used where it stands; any other is gathered here, a line feed after it.
  std::string characters_;
  std::vector<WideBlank> wide_blanks_;
  std::string_view text_;
  std::size_t columns_ = 0;  // the record's length in columns
  std::size_t position_ = 0;
  // The expanded columns made so far, and where their making stands.
  std::string expanded_;
  std::size_t expanded_index_ = 0;
  std::size_t expanded_wide_ = 0;
  std::size_t blanks_owed_ = 0;
  std::string_view marked_value_;
  bool ended_inside_line_ = false;  // the end of data came after some characters of a line
};

}  // namespace records
