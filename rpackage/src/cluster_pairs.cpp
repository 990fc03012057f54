// The package's door to the sparse merge loop: pairs of things (numbered
// from 1) with their values in, every other pair at the cutoff, the merges
// of the run out, as the pieces of an hclust object. Messages are worded on
// the R side; this file only converts.

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data_kind.h"
#include "core/sparse_merge_loop.h"
#include "hclust_pieces.h"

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
  Rcpp::List result = hclust_pieces(static_cast<std::size_t>(count), run.steps, scale);
  result["certain_merge"] = run.certain_merge;
  result["left_out"] = static_cast<double>(run.note.beyond_cutoff);
  return result;
}
