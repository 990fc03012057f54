/*
 * Runs the stage that turns CLUM.DAT into SORTED.DAT: the history is read whole and copied out
 * first, then the leaf order computed from its pairs is written after it.
 */
#include "dendrogram/leaf_order.h"

#include <optional>
#include <vector>

#include "core/leaf_order.h"
#include "records/records.h"

namespace dendrogram {
namespace {

constexpr int sorted_unit = 2;
constexpr int history_unit = 3;

const records::ParsedLayout leaf_order_layout = records::parse_layout("2000(4(20I3,/),20I3)");

}  // namespace

void order_leaves(records::RecordLayer& layer) {
  MergeHistory history;
  layer.open_unit(sorted_unit, "SORTED.DAT");
  layer.open_unit(history_unit, "CLUM.DAT");
  read_history_title(layer, history_unit, history);
  read_history_body(layer, history_unit, history);
  write_merge_history(layer, sorted_unit, history);

  // Pairs count from 1, so the span starts at pairs[1]: 3 things give pairs[1] and pairs[2]. The
  // body's read has already refused a count below 2.
  const std::optional<std::vector<std::int32_t>> order = core::compute_leaf_order(
      std::span<const core::MergePair>(&history.pairs[1], static_cast<std::size_t>(history.count - 1)), history.count);
  // The report does not return, so the order is dereferenced below only when there is one.
  if (!order) report_inconsistent_history(layer, history_unit);
  layer.begin_write(records::unit(sorted_unit), leaf_order_layout);
  layer.write_items(std::span<const std::int32_t>(*order));
  layer.end_write();

  layer.close_unit(sorted_unit);
  layer.close_unit(history_unit);
}

}  // namespace dendrogram
