#include "hclust_pieces.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace {

// A member of a merge as R's hclust writes it: a thing as minus its
// number, an earlier merge as its step number.
int hclust_member(const core::MergeTree& tree, int node) {
  return tree.is_leaf(node) ? -node : tree.merge_of_node(node);
}

// The two members of merge m, the kept group first.
std::pair<int, int> kept_first(const core::MergeTree& tree, int m) {
  const int node = tree.node_of_merge(m);
  return {hclust_member(tree, tree.left(node)), hclust_member(tree, tree.right(node))};
}

// hclust's rule for a row: a thing before a group, of two groups the
// earlier merge first, of two things the smaller number first (the kept
// group's label is the smaller, so such a row stands as it is).
std::pair<int, int> as_hclust_writes(std::pair<int, int> row) {
  auto [first, second] = row;
  if (first > 0 && second < 0) std::swap(first, second);
  if (first > 0 && second > 0 && first > second) std::swap(first, second);
  return {first, second};
}

// The rows of R's merge matrix, stored column by column.
r_values::Kept merge_matrix(const core::MergeTree& tree, LeafOrder leaf_order) {
  const int merges = tree.merge_count();
  r_values::Kept merge = r_values::matrix(INTSXP, merges, 2);
  int* const cells = INTEGER(merge.get());
  for (int m = 1; m <= merges; ++m) {
    std::pair<int, int> row = kept_first(tree, m);
    if (leaf_order == LeafOrder::hclust) row = as_hclust_writes(row);
    cells[m - 1] = row.first;
    cells[merges + m - 1] = row.second;
  }
  return merge;
}

// The leaves from the last row down, first member on the left, as
// hclust's order and as.dendrogram() lay them out. With the kept group
// first this is the leaf order of SORTED.DAT.
r_values::Kept order_of(SEXP merge, int merges, int count) {
  const int* const cells = INTEGER(merge);
  r_values::Kept order = r_values::integers(count);
  int* const leaves = INTEGER(order.get());
  R_xlen_t next = 0;
  std::vector<int> pending = {merges};  // a member: a thing below 0, a merge above
  while (!pending.empty()) {
    const int member = pending.back();
    pending.pop_back();
    if (member < 0) {
      leaves[next++] = -member;
    } else {
      pending.push_back(cells[merges + member - 1]);
      pending.push_back(cells[member - 1]);
    }
  }
  return order;
}

}  // namespace

LeafOrder leaf_order_named(const std::string& name) { return name == "sorted" ? LeafOrder::sorted : LeafOrder::hclust; }

r_values::NamedList hclust_pieces(std::size_t count, const std::vector<core::MergeStep>& steps,
                                  const core::HeightScale& scale, LeafOrder leaf_order) {
  const core::MergeTree tree(static_cast<int>(count), steps);
  const auto merges = static_cast<R_xlen_t>(steps.size());
  r_values::Kept keep = r_values::integers(merges), drop = r_values::integers(merges),
                 size = r_values::integers(merges), value = r_values::doubles(merges),
                 height = r_values::doubles(merges);
  for (R_xlen_t m = 0; m < merges; ++m) {
    const core::MergeStep& step = steps[static_cast<std::size_t>(m)];
    INTEGER(keep.get())[m] = step.keep_label;
    INTEGER(drop.get())[m] = step.drop_label;
    INTEGER(size.get())[m] = step.new_size;
    REAL(value.get())[m] = static_cast<double>(step.merge_value);
    REAL(height.get())[m] = scale.height_of(step.merge_value);
  }
  r_values::Kept merge = merge_matrix(tree, leaf_order);
  r_values::Kept order = order_of(merge.get(), tree.merge_count(), static_cast<int>(count));
  r_values::NamedList pieces;
  pieces.add("keep", std::move(keep)).add("drop", std::move(drop)).add("size", std::move(size));
  pieces.add("value", std::move(value)).add("height", std::move(height));
  pieces.add("merge", std::move(merge)).add("order", std::move(order));
  return pieces;
}

r_values::Kept joined_pieces(const std::vector<core::JoinedGroup>& joined) {
  std::vector<int> first, last;
  std::vector<double> value, farthest;
  for (const core::JoinedGroup& group : joined) {
    first.push_back(group.first_merge);
    last.push_back(group.last_merge);
    value.push_back(group.closest);
    farthest.push_back(group.farthest);
  }
  r_values::NamedList pieces;
  pieces.add("first", r_values::integers(first)).add("last", r_values::integers(last));
  pieces.add("value", r_values::doubles(value)).add("farthest", r_values::doubles(farthest));
  return pieces.make();
}

core::MergeWatch interrupt_watch(bool& interrupted) {
  using Clock = std::chrono::steady_clock;
  return [&interrupted, next = Clock::now()](std::int32_t, std::int32_t) mutable {
    const Clock::time_point now = Clock::now();
    if (now < next) return true;
    next = now + std::chrono::milliseconds(100);
    interrupted = R_ToplevelExec([](void*) { R_CheckUserInterrupt(); }, nullptr) == FALSE;
    return !interrupted;
  };
}
