#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace io {

// A file that cannot be read (a matrix file, a merge history): where the
// reader stopped, in plain words.
struct ReadError : std::exception {
  std::string path;
  std::size_t line = 0;    // from 1; 0 when the failure has no place (the file cannot be opened)
  std::size_t column = 0;  // from 1; 0 when only the line is known
  std::string message;     // e.g. "'zero' is not a number"
  std::string read_as;     // the format read, when it was told from the content; else empty
  // The data sets of a file whose data set to read was not named (of
  // several) or is not among them; else 0.
  std::size_t data_sets = 0;
  const char* what() const noexcept override;  // "path:line:column: message" (the place parts only when known)

 private:
  mutable std::string text_;
};

// Bytes of a file as a message shows them, between single quotes: every
// byte kept, those that are no printable text (control characters, a NUL,
// bytes that are not UTF-8) as \xHH, so that no reader of the message
// loses the rest of it.
std::string shown(std::string_view bytes);

// The error at a place (0 where the line or column is not known).
ReadError read_error_at(const std::string& path, std::size_t line, std::size_t column, std::string message);

}  // namespace io
