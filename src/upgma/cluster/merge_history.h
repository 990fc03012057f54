#pragma once

#include "core/data_kind.h"
#include "core/proximity_matrix.h"
#include "records/record_layer.h"

namespace cluster {

// Runs the merge loop with the legacy limits, writing each step's report
// line to OUTPUT.txt and its merge record to CLUM.DAT. A step whose search
// takes no pair fails the layer, after the steps before it are written.
void write_merge_steps(records::RecordLayer& layer, core::ProximityMatrix& matrix, core::DataKind kind);

}  // namespace cluster
