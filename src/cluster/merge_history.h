#pragma once

#include "core/merge_loop.h"

namespace cluster {

// Runs the merge loop with the legacy limits, writing each step's report
// line to `report_unit` (OUTPUT.txt) and its merge record to `history_unit`
// (CLUM.DAT). A step whose search takes no pair ends the run with a failure
// report, after the steps before it are written.
void write_merge_steps(core::ProximityMatrix& matrix, core::DataKind kind, int report_unit, int history_unit);

}  // namespace cluster
