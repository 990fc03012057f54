#include "dendrogram/leaf_order.h"

#include "records/records.h"

namespace dendrogram {
namespace {

constexpr int sorted_unit = 2;
constexpr int history_unit = 3;

const records::ParsedLayout leaf_order_layout = records::parse_layout("2000(4(20I3,/),20I3)");

int find_position(const LeafOrder& order, std::int32_t thing, int from, int n) {
  for (int p = from; p <= n; ++p) {
    if (order[p] == thing) return p;
  }
  return 0;
}

}  // namespace

bool compute_leaf_order(const MergeHistory& history, LeafOrder& order) {
  const int n = history.count;
  if (n < 2 || n > capacity) return false;
  std::int32_t group_size[capacity + 1];
  std::int32_t move_buffer[capacity + 1];
  for (int k = 1; k <= n; ++k) {
    order[k] = k;
    group_size[k] = 1;
  }
  for (int merge = 1; merge <= n - 1; ++merge) {
    const std::int32_t i = history.pairs[merge].first;
    const std::int32_t j = history.pairs[merge].second;
    // Both labels are looked up in the order before their sizes are read,
    // so that a label outside 1 to N never indexes the size table.
    const int pi = find_position(order, i, 1, n);
    if (pi == 0) return false;
    const int pj = find_position(order, j, pi + 1, n);
    if (pj == 0) return false;
    const int si = group_size[i];
    const int sj = group_size[j];
    if (pj + sj - 1 > n || pi + si > pj) return false;
    // The block of j goes right after the block of i; the blocks between
    // them move right by its length, the topmost first.
    for (int m = 0; m < sj; ++m) move_buffer[m] = order[pj + m];
    for (int r = pj + sj - 1; r >= pi + si + sj; --r) order[r] = order[r - sj];
    for (int m = 0; m < sj; ++m) order[pi + si + m] = move_buffer[m];
    group_size[i] = si + sj;
  }
  return true;
}

void order_leaves() {
  static MergeHistory history;
  history = MergeHistory{};
  records::open_unit(sorted_unit, "SORTED.DAT");
  records::open_unit(history_unit, "CLUM.DAT");
  read_history_title(history_unit, history);
  read_history_body(history_unit, history);
  write_merge_history(sorted_unit, history);

  LeafOrder order;
  if (!compute_leaf_order(history, order)) report_inconsistent_history(history_unit);
  records::begin_write(records::unit(sorted_unit), leaf_order_layout);
  records::write_items(std::span<const std::int32_t>(&order[1], static_cast<std::size_t>(history.count)));
  records::end_write();

  records::close_unit(sorted_unit);
  records::close_unit(history_unit);
}

}  // namespace dendrogram
