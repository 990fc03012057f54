#pragma once
// Rows of values in free-form numbers, read from text already in memory by
// the same reader as a free-form read statement of the record layer: values
// apart by blanks, tabs or commas, null values, a slash, repeat counts
// r*value, a row running on over as many lines as it needs. Each value is
// the float32 a read statement stores for the same text, or the double its
// double conversion gives. No units, no files: for the front ends' readers,
// which read a last line without its line end as if it had one, where a
// read statement of upgma finds the end of the file.

#include <cstddef>
#include <memory>
#include <string_view>

#include "records/failure.h"

namespace records {

// The size of `bytes` with the line end of a last line that lacks one: the
// text the rows are read from.
std::size_t size_with_last_line_end(std::string_view bytes);

class FreeFormRows {
 public:
  // Where a reading stopped: a code of the layer (the end of data, a value
  // that is not a number, a line too long) and the place in the text.
  struct Error {
    int code;
    InputPlace place;
  };

  // Reads `bytes` (a UTF-8 byte order mark at their start is passed over),
  // with the tab size of the environment's TABSIZE, as upgma reads.
  explicit FreeFormRows(std::string_view bytes);
  ~FreeFormRows();
  FreeFormRows(const FreeFormRows&) = delete;
  FreeFormRows& operator=(const FreeFormRows&) = delete;

  // Whether every line has been read.
  bool at_end();
  // Reads the next line whole; whether it holds nothing but blanks.
  bool next_line_is_blank();
  // Starts a row on the next line, as a read statement starts.
  void begin_row();
  // The next value of the row: a null value, or a row ended by a slash,
  // leaves the cell as it is. Throw Error.
  void read_value(float& cell);
  void read_value(double& cell);
  // Whether a slash has ended the row: every later value of it leaves its
  // cell as it is.
  bool row_ended() const;
  // The line of the current record, from 1.
  std::size_t line() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace records
