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
  // Reads `input`, which must outlive the source.
  explicit TextSource(const InputText& input);
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;

  bool at_end() const { return next_ == bytes_.size(); }
  // The next byte; at the end, a line feed, so that a last line without
  // one ends all the same.
  char peek() {
    if (next_ == bytes_.size()) return '\n';
    if (bytes_[next_] == '\r' && next_ + 1 < bytes_.size() && bytes_[next_ + 1] == '\n') ++next_;
    return bytes_[next_];
  }
  char take() {
    const char c = peek();
    if (next_ == bytes_.size()) return c;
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
  // The bytes of the whole input, which bound what it can hold.
  std::size_t size() const { return bytes_.size(); }

  const std::string& path() const { return path_; }
  ReadError error(Place place, std::string message) const;
  [[noreturn]] void fail(Place place, std::string message) const;

 private:
  const std::string& path_;
  std::string_view bytes_;
  std::size_t next_ = 0;
  Place place_{1, 1};
};

bool is_blank(char c);

// "line 3, column 9".
std::string place_text(Place place);

// A failure of the file at `path`; a place of 0 is left out.
ReadError read_error_at(const std::string& path, Place place, std::string message);

}  // namespace io
