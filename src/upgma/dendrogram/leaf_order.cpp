/*
 * Turns CLUM.DAT into SORTED.DAT: the header and pairs are read, checked and copied, then the leaf
 * order computed from the pairs is appended. The chart reads the records back in this same
 * sequence.
 */
#include "upgma/dendrogram/leaf_order.h"

#include <optional>
#include <vector>

#include "upgma/cluster/units.h"
#include "core/leaf_order.h"
#include "upgma/files/merge_history_file.h"
#include "upgma/files/sorted_file.h"

namespace dendrogram {

using cluster::units::history_input;
using cluster::units::sorted_output;

void order_leaves(records::RecordLayer& layer) {
  files::MergeHistory history;
  layer.open_unit(sorted_output, files::sorted_file_name);
  layer.open_unit(history_input, files::merge_history_name);
  files::read_history_title(layer, history_input, history.title);
  files::read_history_body(layer, history_input, history);
  files::write_history_copy(layer, sorted_output, history);

  const std::optional<std::vector<std::int32_t>> order =
      core::compute_leaf_order(history.merge_pairs(), history.count);
  // No order could be derived from the pairs. The refusal names the history's unit, and SORTED.DAT
  // already holds the copied head.
  if (!order) files::refuse_history(layer, history_input);
  files::write_leaf_order(layer, sorted_output, *order);

  layer.close_unit(sorted_output);
  layer.close_unit(history_input);
}

}  // namespace dendrogram
