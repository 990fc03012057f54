#pragma once
#ifndef UPGMA_IO_INTERNAL
#error "io/condensed.h is internal to the readers: include io/proximity_input.h"
#endif
// A condensed distance matrix as SciPy's pdist gives it and numpy's savetxt
// writes it: the n(n - 1)/2 values above the diagonal, row by row (1-2,
// 1-3, ..., 1-n, 2-3, ...), apart by blanks or line ends.

#include "io/matrix_input.h"
#include "io/proximity_input.h"

namespace io {

// Throws ReadError with the place of the fault.
template <class Value>
CondensedCells<Value> read_condensed_cells(TextSource& source);

// The square matrix the cells fill (square_of).
template <class Value>
MatrixInput<Value> read_condensed(TextSource& source);

}  // namespace io
