#pragma once

#include "core/proximity_matrix.h"
#include "records/record_layer.h"

namespace cluster {

// Reads the N rows of the proximity matrix from `unit` (MATRIX.DAT), one
// free-form read statement per row, N values each; N is the matrix's
// count. Cells that a row's read leaves without a value keep their 0.
void read_proximity_matrix(records::RecordLayer& layer, core::ProximityMatrix& matrix, int unit);

}  // namespace cluster
