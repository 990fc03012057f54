#pragma once

#include "records/record_layer.h"

namespace cluster {

// The first stage of a run: the console dialogue, the matrix read, the merge
// loop with its report lines (OUTPUT.txt) and merge records (CLUM.DAT).
// Leaves unit 7 open on OUTPUT.txt for the chart.
void run_clustering(records::RecordLayer& layer);

}  // namespace cluster
