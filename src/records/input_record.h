#pragma once
// Internal to the record layer: the current input record of a read
// statement, gathered from a connection's transfer buffer. A line feed ends
// a record; carriage returns are dropped; tabs become blanks up to the next
// tab stop.

#include <cstddef>
#include <string>
#include <string_view>

#include "records/connection.h"
#include "records/layout_cursor.h"

namespace records {

class InputRecord final : public RecordSide {
 public:
  void start(Connection& connection) { connection_ = &connection; }

  // Reads the next record; throws RecordError at the end of data.
  void read_next();

  // The record's characters: valid until the next record is read.
  std::string_view text() const { return text_; }
  std::size_t position() const { return position_; }
  void set_position(std::size_t position) { position_ = position; }
  bool at_end() const { return position_ >= text_.size(); }
  char current() const { return text_[position_]; }

  // The next `width` characters from the position (fewer at the record's
  // end); the position moves past them.
  std::string_view take(std::size_t width);

  // Layout control items on input.
  void move_right(int columns) override;
  void put(std::string_view) override {}
  void end_record() override { read_next(); }

 private:
  void append_segment(const char* begin, const char* end);

  Connection* connection_ = nullptr;
  // A line that lies whole in the transfer buffer and needs no change is
  // used where it stands; any other is gathered here.
  std::string characters_;
  std::string_view text_;
  std::size_t position_ = 0;
};

// Tab size of the run: settled at its first use from TABSIZE.
int tab_size();
void forget_tab_size();

}  // namespace records
