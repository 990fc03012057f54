#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/read_failure.h is internal to the readers: include io/proximity_input.h"
#endif
// Internal to the file readers: a failure of the record layer in the plain
// words of a front end.

#include <cstddef>
#include <string>

#include "io/read_error.h"
#include "records/failure.h"

namespace io {

// The ReadError of `failure`, met while reading `path`. A plain end of the
// data (not inside a line) is the reader's to word: `ended_message`, at
// `ended_line` (0 for no place).
ReadError read_error(const std::string& path, const records::Failure& failure, std::size_t ended_line,
                     std::string ended_message);

}  // namespace io
