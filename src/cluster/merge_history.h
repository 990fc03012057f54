#pragma once

#include "cluster/agglomeration.h"

namespace cluster {

// Runs the merge loop, writing each step's report line to `report_unit`
// (OUTPUT.txt) and its merge record to `history_unit` (CLUM.DAT). A step
// whose search takes no pair ends the run with a failure report.
void write_merge_steps(WorkingStorage& storage, DataKind kind, int report_unit, int history_unit);

}  // namespace cluster
