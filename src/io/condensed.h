#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/condensed.h is internal to the readers: include io/proximity_input.h"
#endif
// A condensed distance matrix as SciPy's pdist gives it and numpy's savetxt
// writes it: the n(n - 1)/2 values above the diagonal, row by row (1-2,
// 1-3, ..., 1-n, 2-3, ...), apart by blanks or line ends.

#include "io/matrix_input.h"
#include "io/proximity_input.h"
#include "io/slicing.h"

namespace io {

// Reads `input` from its start, in slices on threads; the `last` reader
// of the input forgets its bytes as it goes. Throws ReadError with the
// place of the first fault in the file.
template <class Value>
CondensedCells<Value> read_condensed_cells(InputText& input, const Slicing& slicing, bool last);

// The square matrix the cells fill (square_of).
template <class Value>
MatrixInput<Value> read_condensed(InputText& input, const Slicing& slicing, bool last);

}  // namespace io
