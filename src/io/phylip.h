#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/phylip.h is internal to the readers: include io/proximity_input.h"
#endif
// The PHYLIP distance matrix, one data set or several:
//
//   file   := matrix { matrix }
//   matrix := count line-end row { row }
//   row    := name { value } line-end { { value } line-end }
//
// The count of things stands alone on the first line. Each row begins a
// line with its name, and its values may run on over the lines below. The
// matrix is square (N values per row), lower-triangular (row r holds the
// r - 1 values left of the diagonal, or r with the diagonal) or
// upper-triangular (row r holds the N - r values right of the diagonal, or
// N - r + 1 with it), as the first rows show: no value after the first
// name means a lower triangle without the diagonal, one value a lower
// triangle with it, N - 1 values an upper triangle without it; N values
// on the first row's line and N - 1 on the second's an upper triangle
// with it (for two things, one value on the first row's line and none on
// the second's an upper triangle without it). A name is the first ten
// characters of its line, blanks dropped (strict PHYLIP), or the line's
// first word (relaxed PHYLIP); a file is read in the relaxed way when it
// can be, else in the strict way. Resampling tools write many data sets
// into one file, each its count line and matrix, one after another.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "io/matrix_input.h"

namespace io {

// Throws ReadError with the place of the fault: for a file that
// neither way reads, the fault of the way that read more rows whole (the
// relaxed way when they read as many, or when it found a count above or
// below the rows that follow it, which it tells in those words).
template <class Value>
std::vector<MatrixInput<Value>> read_phylip_data_sets(InputText& input);

// Data set `data_set` (from 1) of the file; without it the one data set of
// a file of one: a file of several is refused, its error saying how many
// (ReadError::data_sets).
template <class Value>
MatrixInput<Value> read_phylip(InputText& input, std::optional<std::size_t> data_set = std::nullopt);

}  // namespace io
