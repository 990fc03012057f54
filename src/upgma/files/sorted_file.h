#pragma once
// The sorted file, SORTED.DAT: the header and the merge pairs of the merge
// history (written and read by merge_history_file.h), then the leaf order,
// twenty three-column entries a record.

#include <cstdint>
#include <span>

#include "upgma/files/capacity.h"
#include "records/record_layer.h"

namespace files {

inline constexpr const char* sorted_file_name = "SORTED.DAT";

// Thing at each leaf position 1 to N.
using LeafOrder = std::int32_t[capacity + 1];

// "2000(4(20I3,/),20I3)": after exactly 20, 40, 60 or 80 entries the
// record end that follows leaves an empty record.
void write_leaf_order(records::RecordLayer& layer, int unit, std::span<const std::int32_t> order);

// "3004(4(20I3,/),20I3)": positions 1 to `count`; after 20, 40, 60 or 80
// entries it reads, and skips, the empty record.
void read_leaf_order(records::RecordLayer& layer, int unit, int count, LeafOrder& order);

}  // namespace files
