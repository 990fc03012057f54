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

Rcpp::IntegerMatrix merge_matrix(const core::MergeTree& tree, LeafOrder leaf_order) {
  Rcpp::IntegerMatrix merge(tree.merge_count(), 2);
  for (int m = 1; m <= tree.merge_count(); ++m) {
    std::pair<int, int> row = kept_first(tree, m);
    if (leaf_order == LeafOrder::hclust) row = as_hclust_writes(row);
    merge(m - 1, 0) = row.first;
    merge(m - 1, 1) = row.second;
  }
  return merge;
}

// The leaves from the last row down, first member on the left, as
// hclust's order and as.dendrogram() lay them out. With the kept group
// first this is the leaf order of SORTED.DAT.
Rcpp::IntegerVector order_of(const Rcpp::IntegerMatrix& merge, int count) {
  Rcpp::IntegerVector order(count);
  R_xlen_t next = 0;
  std::vector<int> pending = {merge.nrow()};  // a member: a thing below 0, a merge above
  while (!pending.empty()) {
    const int member = pending.back();
    pending.pop_back();
    if (member < 0) {
      order[next++] = -member;
    } else {
      pending.push_back(merge(member - 1, 1));
      pending.push_back(merge(member - 1, 0));
    }
  }
  return order;
}

}  // namespace

LeafOrder leaf_order_named(const std::string& name) { return name == "sorted" ? LeafOrder::sorted : LeafOrder::hclust; }

Rcpp::List hclust_pieces(std::size_t count, const std::vector<core::MergeStep>& steps, const core::HeightScale& scale,
                         LeafOrder leaf_order) {
  const core::MergeTree tree(static_cast<int>(count), steps);
  const auto merges = static_cast<R_xlen_t>(steps.size());
  Rcpp::IntegerVector keep(merges), drop(merges), size(merges);
  Rcpp::NumericVector value(merges), height(merges);
  for (R_xlen_t m = 0; m < merges; ++m) {
    const core::MergeStep& step = steps[static_cast<std::size_t>(m)];
    keep[m] = step.keep_label;
    drop[m] = step.drop_label;
    size[m] = step.new_size;
    value[m] = static_cast<double>(step.merge_value);
    height[m] = scale.height_of(step.merge_value);
  }
  const Rcpp::IntegerMatrix merge = merge_matrix(tree, leaf_order);
  return Rcpp::List::create(Rcpp::Named("keep") = keep, Rcpp::Named("drop") = drop, Rcpp::Named("size") = size,
                            Rcpp::Named("value") = value, Rcpp::Named("height") = height,
                            Rcpp::Named("merge") = merge,
                            Rcpp::Named("order") = order_of(merge, static_cast<int>(count)));
}

Rcpp::List joined_pieces(const std::vector<core::JoinedGroup>& joined) {
  Rcpp::IntegerVector first, last;
  Rcpp::NumericVector value, farthest;
  for (const core::JoinedGroup& group : joined) {
    first.push_back(group.first_merge);
    last.push_back(group.last_merge);
    value.push_back(group.closest);
    farthest.push_back(group.farthest);
  }
  return Rcpp::List::create(Rcpp::Named("first") = first, Rcpp::Named("last") = last, Rcpp::Named("value") = value,
                            Rcpp::Named("farthest") = farthest);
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
