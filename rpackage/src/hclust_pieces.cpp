#include "hclust_pieces.h"

namespace {

// A member of a merge as R's hclust writes it: a thing as minus its
// number, an earlier merge as its step number.
int hclust_member(const core::MergeTree& tree, int node) {
  return tree.is_leaf(node) ? -node : tree.merge_of_node(node);
}

// Row m holds the two groups of merge m, the kept group first: so reading
// the rows from the last one, left side first, gives the leaf order, which
// is how as.dendrogram() lays the leaves out.
Rcpp::IntegerMatrix hclust_merge(const core::MergeTree& tree) {
  Rcpp::IntegerMatrix merge(tree.merge_count(), 2);
  for (int m = 1; m <= tree.merge_count(); ++m) {
    const int node = tree.node_of_merge(m);
    merge(m - 1, 0) = hclust_member(tree, tree.left(node));
    merge(m - 1, 1) = hclust_member(tree, tree.right(node));
  }
  return merge;
}

Rcpp::IntegerVector leaf_order(const core::MergeTree& tree) {
  Rcpp::IntegerVector order(tree.count());
  for (int p = 1; p <= tree.count(); ++p) order[p - 1] = tree.thing_at(p);
  return order;
}

}  // namespace

Rcpp::List hclust_pieces(std::size_t count, const std::vector<core::MergeStep>& steps, const core::HeightScale& scale) {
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
  return Rcpp::List::create(Rcpp::Named("keep") = keep, Rcpp::Named("drop") = drop, Rcpp::Named("size") = size,
                            Rcpp::Named("value") = value, Rcpp::Named("height") = height,
                            Rcpp::Named("merge") = hclust_merge(tree), Rcpp::Named("order") = leaf_order(tree));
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
