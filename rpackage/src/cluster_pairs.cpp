// The package's door to the sparse merge loop: pairs of things (numbered
// from 1) with their values in, every other pair at the cutoff, the merges
// of the run out, as the pieces of an hclust object. Messages are worded on
// the R side; this file only converts.

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data_kind.h"
#include "core/merge_tree.h"
#include "core/sparse_merge_loop.h"

namespace {

int hclust_member(const core::MergeTree& tree, int node) {
  return tree.is_leaf(node) ? -node : tree.merge_of_node(node);
}

}  // namespace

// The run on `count` things; list(conflict = c(first, second)) (entries
// from 1) when a pair is given twice with two values, list(non_finite =
// entry) for a value that is not a finite float.
// [[Rcpp::export]]
Rcpp::List cluster_pairs(const Rcpp::IntegerVector& first, const Rcpp::IntegerVector& second,
                         const Rcpp::NumericVector& value, int count, const std::string& kind, double cutoff,
                         const Rcpp::NumericVector& self, int threads) {
  const core::DataKind data_kind = core::data_kind_of(kind);
  const float psi = core::sparse_cutoff<float>(cutoff);
  float largest = std::max(1.0f, psi);
  core::ThingPairs<float> pairs;
  for (R_xlen_t e = 0; e < value.size(); ++e) {
    const float cell = static_cast<float>(value[e]);
    if (!std::isfinite(cell)) return Rcpp::List::create(Rcpp::Named("non_finite") = static_cast<double>(e + 1));
    if (!core::beyond_cutoff(cell, psi, data_kind) && first[e] != second[e]) largest = std::max(largest, cell);
    pairs.push_back({first[e], second[e], cell});
  }
  core::SparseRun<float> run =
      core::run_sparse_merge_loop(static_cast<std::size_t>(count), std::move(pairs), psi, data_kind,
                                  static_cast<unsigned>(threads));
  if (run.conflict) {
    return Rcpp::List::create(Rcpp::Named("conflict") = Rcpp::NumericVector::create(
                                  static_cast<double>(run.conflict->first_index + 1),
                                  static_cast<double>(run.conflict->second_index + 1)));
  }
  const float self_value = data_kind == core::DataKind::dissimilarity ? 0.0f
                           : self.size() > 0                          ? static_cast<float>(self[0])
                                                                      : largest;
  const core::HeightScale scale(data_kind, self_value);
  const core::MergeTree tree(count, run.steps);
  const auto merges = static_cast<R_xlen_t>(run.steps.size());
  Rcpp::IntegerVector keep(merges), drop(merges), size(merges), order(count);
  Rcpp::NumericVector values(merges), height(merges);
  Rcpp::IntegerMatrix merge(merges, 2);
  for (R_xlen_t m = 0; m < merges; ++m) {
    const core::MergeStep& step = run.steps[static_cast<std::size_t>(m)];
    keep[m] = step.keep_label;
    drop[m] = step.drop_label;
    size[m] = step.new_size;
    values[m] = static_cast<double>(step.merge_value);
    height[m] = scale.height_of(step.merge_value);
    const int node = tree.node_of_merge(static_cast<int>(m) + 1);
    merge(m, 0) = hclust_member(tree, tree.left(node));
    merge(m, 1) = hclust_member(tree, tree.right(node));
  }
  for (int p = 1; p <= count; ++p) order[p - 1] = tree.thing_at(p);
  return Rcpp::List::create(Rcpp::Named("keep") = keep, Rcpp::Named("drop") = drop, Rcpp::Named("size") = size,
                            Rcpp::Named("value") = values, Rcpp::Named("height") = height,
                            Rcpp::Named("merge") = merge, Rcpp::Named("order") = order,
                            Rcpp::Named("certain_merge") = run.certain_merge,
                            Rcpp::Named("left_out") = static_cast<double>(run.note.beyond_cutoff));
}
