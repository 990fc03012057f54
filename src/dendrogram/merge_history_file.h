#pragma once
// The merge history as the dendrogram stages read it back from CLUM.DAT or
// SORTED.DAT: title, count, data kind and the two group labels of each
// merge, in merge order, indexed from 1.

#include <cstdint>

#include "core/leaf_order.h"
#include "records/record_layer.h"
#include "records/word.h"

namespace dendrogram {

inline constexpr int capacity = 100;
inline constexpr int title_words = 20;

struct MergeHistory {
  records::Word title[title_words];
  std::int32_t count = 0;  // N, the number of things
  records::Word data_kind;
  core::MergePair pairs[capacity + 1] = {};  // pairs 1 to N - 1
};

// Thing at each leaf position 1 to N.
using LeafOrder = std::int32_t[capacity + 1];

// Reads the title with "3000(20A4)".
void read_history_title(records::RecordLayer& layer, int unit, MergeHistory& history);

// Reads the rest: "3001(I3)", "3002(A3)" and all pairs with one
// "3003(2I3)" statement. A count outside 2 to 100 or a label outside 1 to N
// fails the layer: the tables could not hold such a history.
void read_history_body(records::RecordLayer& layer, int unit, MergeHistory& history);

// Writes the header and the pairs with the same layouts (no merge values).
void write_merge_history(records::RecordLayer& layer, int unit, const MergeHistory& history);

// Fails the layer for a history that breaks the properties of a merge
// history, naming the read of `unit`.
[[noreturn]] void report_inconsistent_history(records::RecordLayer& layer, int unit);

}  // namespace dendrogram
