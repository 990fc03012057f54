#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/text_source.h is internal to the readers: include io/proximity_input.h"
#endif
// The text of an input read from its start to its end, a byte at a time,
// with the place of every byte: line and column counted from 1, the column in
// bytes. A UTF-8 byte order mark at the start is skipped, and a carriage
// return before a line feed is dropped, so that files written on Windows
// read as any other.

#include <cstddef>
#include <string>
#include <string_view>

#include "io/input_text.h"
#include "io/read_error.h"

namespace io {

struct Place {
  std::size_t line = 0;
  std::size_t column = 0;
};

class TextSource {
 public:
  // Reads `input` from its start; it must outlive the source. The last
  // reader of an input (`last`) lets it forget the bytes behind it.
  explicit TextSource(InputText& input, bool last = false);
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  bool at_end() {
    if (next_ == end_) fill(1);
    return next_ == end_;
  }
  // The next byte; at the end, a line feed, so that a last line without
  // one ends all the same.
  char peek() {
    // Two bytes at hand tell a carriage return before a line feed.
    if (end_ - next_ < 2) fill(2);
    if (next_ == end_) return '\n';
    if (at(next_) == '\r' && next_ + 1 < end_ && at(next_ + 1) == '\n') ++next_;
    return at(next_);
  }
  char take() {
    const char c = peek();
    if (next_ == end_) return c;
    ++next_;
    if (c == '\n') {
      ++place_.line;
      place_.column = 1;
    } else {
      ++place_.column;
    }
    return c;
  }
  // Takes blanks and tabs, not line ends.
  void skip_blanks();
  // Where the next byte stands.
  Place place() const { return place_; }
  // The most bytes the input can hold, which bound the counts it can bear.
  std::size_t size() const { return input_.capacity(); }

  const std::string& path() const { return input_.path(); }
  ReadError error(Place place, std::string message) const;
  [[noreturn]] void fail(Place place, std::string message) const;

 private:
  char at(std::size_t offset) const { return window_[offset - start_]; }
  // At least `wanted` bytes at hand from `next_`, or all that are left.
  void fill(std::size_t wanted);

  InputText& input_;
  bool last_;
  std::string_view window_;  // the bytes at hand, from offset start_
  std::size_t start_ = 0;
  std::size_t next_ = 0;     // offsets in the input
  std::size_t end_ = 0;
  Place place_{1, 1};
};

bool is_blank(char c);

// "line 3, column 9".
std::string place_text(Place place);

// A failure of the file at `path`; a place of 0 is left out.
ReadError read_error_at(const std::string& path, Place place, std::string message);

}  // namespace io
