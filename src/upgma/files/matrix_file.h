#pragma once
// The proximity matrix file, MATRIX.DAT: N rows of N values in free-form
// numbers, each row beginning on a line of its own and running on over as
// many lines as it needs; values after the N-th of a row are ignored.

#include "core/proximity_matrix.h"
#include "records/record_layer.h"

namespace files {

inline constexpr const char* matrix_file_name = "MATRIX.DAT";

// upgma's way: one free-form read statement per row on `unit`, N values
// each, N being the matrix's count. Cells that a row's read leaves without
// a value are 0: every cell is written, so the matrix may come unfilled
// (ProximityMatrix::for_overwrite).
void read_matrix_rows(records::RecordLayer& layer, int unit, core::ProximityMatrix& matrix);

}  // namespace files
