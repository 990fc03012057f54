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

void order_leaves() {
  static MergeHistory history;
  history = MergeHistory{};
  records::open_unit(sorted_unit, "SORTED.DAT");
  records::open_unit(history_unit, "CLUM.DAT");
  read_history_title(history_unit, history);
  read_history_body(history_unit, history);
  write_merge_history(sorted_unit, history);

  const std::optional<std::vector<std::int32_t>> order = core::compute_leaf_order(
      std::span<const core::MergePair>(&history.pairs[1], static_cast<std::size_t>(history.count - 1)), history.count);
  if (!order) report_inconsistent_history(history_unit);
  records::begin_write(records::unit(sorted_unit), leaf_order_layout);
  records::write_items(std::span<const std::int32_t>(*order));
  records::end_write();

  records::close_unit(sorted_unit);
  records::close_unit(history_unit);
}

}  // namespace dendrogram
