#pragma once
// The bytes of an input file, read once from its start to its end, so that
// a pipe, a FIFO, a process substitution and standard input (the path "-")
// serve every format as a file does. The bytes read are kept, so that a
// reader that looks twice (at the first lines to tell the format, then at
// the whole) looks at the same bytes; the reader that reads last forgets
// them as it goes, so that a large file is never held whole.
//
// No matrix file is anything but text: a NUL byte, as in /dev/zero, ends
// the reading at once with its place. So do more bytes kept than half of
// the memory this process can have.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/read_error.h"

namespace io {

// Half of the memory this process can have (this machine's, or less under
// a limit on its address space): a text, or the cells of the matrix that
// its values make, that takes more leaves no room for the rest of the run.
std::size_t memory_to_hold();
inline constexpr const char* memory_to_hold_text = "half of the memory this process can have";
// The refusal of more `things` (as "more than 5 values") than a matrix held
// in memory_to_hold() can come from.
std::string matrix_beyond_memory(const std::string& things);
// The refusal of a run on `pairs` pairs of `count` things whose need,
// `bytes` (as the sparse loop states it), is more than memory_to_hold().
std::string pairs_beyond_memory(std::size_t count, std::size_t pairs, std::uint64_t bytes);

class InputText {
 public:
  // Opens the file for reading only ("-": standard input). Throws
  // ReadError when it cannot be opened or is a folder.
  explicit InputText(std::string path);
  // Bytes already in memory, as the fuzz targets give them.
  InputText(std::string path, std::string bytes);
  ~InputText();
  InputText(InputText&& other) noexcept;
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;
  InputText& operator=(InputText&&) = delete;

  const std::string& path() const { return path_; }

  // The bytes from `offset` on that are at hand, after reading until at
  // least `wanted` of them are, or the input ends. `offset` must not lie
  // before what was forgotten. Throws ReadError when the input cannot be
  // read or holds a NUL byte.
  std::string_view bytes_from(std::size_t offset, std::size_t wanted);
  // The bytes before `offset` are needed no more.
  void forget_before(std::size_t offset);

  // The most bytes the input can hold: a file's size, else
  // memory_to_hold(). Counts are checked against it before memory is had.
  std::size_t capacity() const { return capacity_; }

  // Whether the input can be read again from its start (a regular file,
  // or bytes in memory): a reader that may have to read it twice then
  // need not keep its bytes.
  bool can_reread() const { return rereadable_; }
  // Reads it again from its start: what was read is forgotten. Throws
  // ReadError when the file cannot be read.
  void reread();

 private:
  void read_more(std::size_t wanted_end);
  // Counts the lines of bytes just read; throws at a NUL byte among them.
  void count_lines(std::string_view fresh);
  long take_from_memory(char* buffer);

  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
  bool ended_ = false;
  std::string kept_;         // the bytes from `first_` on
  std::size_t first_ = 0;    // the offset of kept_[0]
  std::size_t read_ = 0;     // bytes read so far
  std::size_t lines_ = 1;    // line of the byte at `read_`, from 1
  std::size_t line_start_ = 0;
  std::string memory_;  // the bytes of an input made in memory, yet to be read
  std::size_t memory_taken_ = 0;
  std::size_t capacity_ = 0;
  std::size_t most_kept_ = memory_to_hold();
  bool rereadable_ = false;
};

// The input at `path`, opened once.
InputText read_input(const std::string& path);

// The words of a file that cannot be opened: "no such file", "is a folder",
// else the system's own.
std::string open_failure(int error);

}  // namespace io
