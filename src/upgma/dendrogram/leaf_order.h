#pragma once
// The leaf order: an arrangement of the things 1 to N in which every group
// formed during the run stands in consecutive positions.

#include "records/record_layer.h"

namespace dendrogram {

// The second stage of a run: reads CLUM.DAT, writes SORTED.DAT with the
// header, the pairs and the leaf order.
void order_leaves(records::RecordLayer& layer);

}  // namespace dendrogram
