#pragma once

#include "cluster/working_storage.h"

namespace cluster {

// Reads the N rows of the proximity matrix from `unit` (MATRIX.DAT), one
// free-form read statement per row, N values each; N is the storage's
// group count.
void read_proximity_matrix(WorkingStorage& storage, int unit);

}  // namespace cluster
