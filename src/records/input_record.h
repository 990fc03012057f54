#pragma once
// Internal to the record layer: the current input record of a read
// statement, gathered from a connection's transfer buffer. A line feed ends
// a record; carriage returns are dropped; tabs become blanks up to the next
// tab stop.

#include <cstddef>
#include <string>
#include <string_view>

#include "records/connection.h"
#include "records/failure.h"
#include "records/layout_cursor.h"
#include "records/system_calls.h"

namespace records {

// The tab size of a layer: settled at its first use from TABSIZE.
class TabSize {
 public:
  explicit TabSize(SystemCalls& calls) : calls_(&calls) {}
  int get();

 private:
  SystemCalls* calls_;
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

  // Reads the next record; throws RecordError at the end of data.
  void read_next();

  // The record's characters: valid until the next record is read. The
  // character after the last one is a line feed or a carriage return,
  // which no record holds, so that a scan may stop at it without testing
  // the end.
  std::string_view text() const { return text_; }
  std::size_t position() const { return position_; }
  void set_position(std::size_t position) { position_ = position; }
  bool at_end() const { return position_ >= text_.size(); }
  char current() const { return text_[position_]; }

  // The next `width` characters from the position (fewer at the record's
  // end); the position moves past them.
  std::string_view take(std::size_t width);

  // The value text about to be converted, a part of this record, so that a
  // failed conversion can tell what and where it was.
  void mark_value(std::string_view text) { marked_value_ = text; }

  // Where the statement stands when it fails with `code`: at the end of
  // data, the line that could not be had; for a failed conversion, the
  // value marked last.
  InputPlace place(int code) const;

  // Layout control items on input.
  void move_right(int columns) override;
  void put(std::string_view) override {}
  void end_record() override { read_next(); }

 private:
  void append_segment(const char* begin, const char* end);

  TabSize* tab_size_;
  Connection* connection_ = nullptr;
  // A line that lies whole in the transfer buffer and needs no change is
  // used where it stands; any other is gathered here, a line feed after it.
  std::string characters_;
  std::string_view text_;
  std::size_t position_ = 0;
  std::string_view marked_value_;
  bool ended_inside_line_ = false;  // the end of data came after some characters of a line
};

}  // namespace records
