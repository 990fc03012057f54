// The package's door to the sparse merge loop: pairs of things (numbered
// from 1) with their values in, every other pair at the cutoff, the merges
// of the run out, as the pieces of an hclust object. Messages are worded on
// the R side; this file only converts.

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data_kind.h"
#include "core/run.h"
#include "io/input_text.h"
#include "system/usable_cpus.h"
#include "hclust_pieces.h"

namespace {

// The run with cells of `Value`, the precision asked for.
template <class Value>
Rcpp::List cluster_pairs_in(const Rcpp::IntegerVector& first, const Rcpp::IntegerVector& second,
                            const Rcpp::NumericVector& value, int count, core::DataKind kind, double cutoff,
                            const Rcpp::NumericVector& self, int threads, core::TieRule rule, LeafOrder leaf_order) {
  const Value psi = core::sparse_cutoff<Value>(cutoff);
  if (!std::isfinite(psi)) return Rcpp::List::create(Rcpp::Named("non_finite_cutoff") = true);
  core::ThingPairs<Value> pairs;
  for (R_xlen_t e = 0; e < value.size(); ++e) {
    const auto cell = static_cast<Value>(value[e]);
    if (!std::isfinite(cell)) return Rcpp::List::create(Rcpp::Named("non_finite") = static_cast<double>(e + 1));
    pairs.push_back({first[e], second[e], cell});
  }
  core::RunSettings settings;
  settings.kind = kind;
  if (self.size() > 0) settings.self_similarity = self[0];
  settings.threads = os::threads_or_usable_cpus(static_cast<unsigned>(threads));
  settings.tie_rule = rule;
  settings.most_bytes = io::memory_to_hold();
  bool interrupted = false;
  settings.watch = interrupt_watch(interrupted);
  const auto things = static_cast<std::size_t>(count), entries = static_cast<std::size_t>(value.size());
  core::RunOutcome run = core::run_clustering<Value>(core::PairCells<Value>{std::move(pairs), things, psi}, settings);
  if (interrupted) throw Rcpp::internal::InterruptedException();
  if (run.beyond_memory) {
    return Rcpp::List::create(Rcpp::Named("beyond_memory") = io::pairs_beyond_memory(things, entries, *run.beyond_memory));
  }
  if (run.conflict) {
    return Rcpp::List::create(Rcpp::Named("conflict") = Rcpp::NumericVector::create(
                                  static_cast<double>(run.conflict->first_index + 1),
                                  static_cast<double>(run.conflict->second_index + 1)));
  }
  Rcpp::List result = hclust_pieces(static_cast<std::size_t>(count), run.steps, run.scale, leaf_order);
  result["certain_merge"] = run.certain_merge;
  result["left_out"] = static_cast<double>(run.note.beyond_cutoff);
  result["joined"] = joined_pieces(run.joined);
  return result;
}

}  // namespace

// The run on `count` things in `precision` ("single" or "double"), its
// merge matrix and order laid out as `order` says ("hclust" or "sorted");
// list(conflict = c(first, second)) (entries from 1) when a pair is given
// twice with two values, list(non_finite = entry) for a value that is not
// a finite number in that precision, list(non_finite_cutoff = TRUE) for
// such a cutoff, list(beyond_memory = message) for a run whose need is
// more than the memory at hand.
// [[Rcpp::export]]
Rcpp::List cluster_pairs(const Rcpp::IntegerVector& first, const Rcpp::IntegerVector& second,
                         const Rcpp::NumericVector& value, int count, const std::string& kind, double cutoff,
                         const Rcpp::NumericVector& self, int threads, const std::string& precision,
                         const std::string& order, bool group) {
  const core::DataKind data_kind = core::data_kind_of(kind);
  const core::TieRule rule = group ? core::TieRule::group : core::TieRule::last;
  const LeafOrder leaf_order = leaf_order_named(order);
  return precision == "double"
             ? cluster_pairs_in<double>(first, second, value, count, data_kind, cutoff, self, threads, rule, leaf_order)
             : cluster_pairs_in<float>(first, second, value, count, data_kind, cutoff, self, threads, rule, leaf_order);
}
