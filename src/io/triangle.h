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

namespace io {

// Throws ReadError with the place of the fault.
template <class Value>
MatrixInput<Value> read_triangle(TextSource& source, bool with_diagonal);

}  // namespace io
