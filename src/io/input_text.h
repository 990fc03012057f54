#pragma once
// The bytes of an input file, read once from its start to its end, so that
// a pipe, a FIFO, a process substitution and standard input (the path "-")
// serve every format as a file does: the readers that look twice (at the
// first lines to tell the format, then at the whole) look at these bytes.
//
// No matrix file is anything but text: a NUL byte, as in /dev/zero, ends
// the reading at once with its place. So does an input larger than half
// of this machine's memory, which no matrix of it could be clustered in.

#include <cstddef>
#include <string>
#include <string_view>

#include "io/read_error.h"

namespace io {

struct InputText {
  std::string path;   // as given: "-" for standard input
  std::string bytes;  // all of them
};

// Throws ReadError when the input cannot be opened or read, is a folder,
// or holds a NUL byte.
InputText read_input(const std::string& path);

// The words of a file that cannot be opened: "no such file", "is a folder",
// else the system's own.
std::string open_failure(int error);

}  // namespace io
