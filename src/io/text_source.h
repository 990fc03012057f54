#pragma once
// A text file read once from its start to its end, a byte at a time, with
// the place of every byte: line and column counted from 1, the column in
// bytes. A UTF-8 byte order mark at the start is skipped, and a carriage
// return before a line feed is dropped, so that files written on Windows
// read as any other.

#include <array>
#include <cstddef>
#include <string>

#include "io/read_error.h"

namespace tree::input {

struct Place {
  std::size_t line = 0;
  std::size_t column = 0;
};

class TextSource {
 public:
  // Opens the file for reading only. Throws files::ReadError when it cannot
  // be opened or is a folder.
  explicit TextSource(std::string path);
  ~TextSource();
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
    if (buffer_[next_] == '\r' && next_ + 1 < end_ && buffer_[next_ + 1] == '\n') ++next_;
    return buffer_[next_];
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

  const std::string& path() const { return path_; }
  files::ReadError error(Place place, std::string message) const;
  [[noreturn]] void fail(Place place, std::string message) const;

 private:
  // At least `wanted` bytes in the buffer from `next_`, or all that are
  // left of the file.
  void fill(std::size_t wanted);

  std::string path_;
  int fd_ = -1;
  std::array<char, 65536> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
  Place place_{1, 1};
};

bool is_blank(char c);

// "line 3, column 9".
std::string place_text(Place place);

// A failure of the file at `path`; a place of 0 is left out.
files::ReadError read_error_at(const std::string& path, Place place, std::string message);

}  // namespace tree::input
