#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/triangle.h is internal to the readers: include io/proximity_input.h"
#endif
// A lower triangle without names or count, one row a line, as a triangle
// of a distance matrix is printed:
//
//   lower           line k holds the k values left of the diagonal in row
//                   k + 1 (rows 2 to N; N is the lines plus one)
//   lower-diagonal  line k holds the k values of row k up to and with the
//                   diagonal (N is the lines)
//
// The cell (r, c) above the diagonal is the cell (c, r) below it. Empty
// lines are passed over.

#include "io/matrix_input.h"
#include "io/slicing.h"

namespace io {

// Reads `input` from its start, in slices on threads; the `last` reader
// of the input forgets its bytes as it goes. Throws ReadError with the
// place of the first fault in the file.
template <class Value>
MatrixInput<Value> read_triangle(InputText& input, bool with_diagonal, const Slicing& slicing, bool last);

}  // namespace io
