// The distances between the rows of a numeric matrix, computed by the
// core: the values of R's dist() and of vegan's vegdist(method = "bray"),
// straight into the vector of a dist object, or into the cells of a run in
// its precision. The R side checks the method, words the messages and sets
// the attributes.
//
// The dist object's vector is left unfilled, so that its pages are first
// touched by the threads that compute them (not zeroed on one thread
// beforehand), and it is returned bare, not in a list: the R side then
// sets its attributes in place instead of copying hundreds of megabytes it
// shares with the list.

#include <Rcpp.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/distances.h"
#include "core/metric_names.h"
#include "system/usable_cpus.h"
#include "cluster_run.h"

namespace {

// R holds a matrix column by column; the core reads rows.
struct RowTable {
  std::vector<double> values;
  core::Observations observations;
};

RowTable rows_of(const Rcpp::NumericMatrix& x) {
  const auto rows = static_cast<std::size_t>(x.nrow());
  const auto columns = static_cast<std::size_t>(x.ncol());
  RowTable table{std::vector<double>(rows * columns), {}};
  const double* values = x.begin();
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t r = 0; r < rows; ++r) table.values[r * columns + c] = values[c * rows + r];
  }
  table.observations = {table.values.data(), rows, columns};
  return table;
}

// The distances in the run's precision, each rounded once from the peer's
// double, worked in place: no double vector of them on the way. The legacy
// limits take cells that are not finite under the square's rules, which
// only a run that owns the cells applies.
template <class Value>
Rcpp::List cluster_rows(const core::Observations& observations, const core::DistanceSpec& spec,
                        const RunRequest& request, core::DistanceNotes& notes) {
  const std::size_t size = core::condensed_size(observations.rows);
  const unsigned threads = os::threads_or_usable_cpus(static_cast<unsigned>(request.threads));
  if (request.legacy) {
    core::CondensedCells<Value> cells{std::vector<Value>(size), observations.rows};
    notes = core::condensed_distances<Value>(observations, spec, {}, std::span<Value>(cells.cells), threads);
    return cluster_run<Value>(std::move(cells), observations.rows, request);
  }
  const std::unique_ptr<Value[]> memory(new Value[size]);
  const std::span<Value> cells(memory.get(), size);
  notes = core::condensed_distances<Value>(observations, spec, {}, cells, threads);
  return cluster_run<Value>(core::CondensedSpan<Value>{cells, observations.rows}, observations.rows, request);
}

}  // namespace

// The cells, with the attribute non_finite_as_missing where binary met
// a feature that is Inf or -Inf.
// [[Rcpp::export]]
Rcpp::NumericVector observation_distances(Rcpp::NumericMatrix x, std::string method, double p, int threads) {
  const RowTable table = rows_of(x);
  const core::DistanceSpec spec{*core::r_method(method), p};
  Rcpp::NumericVector cells(Rcpp::no_init(static_cast<R_xlen_t>(core::condensed_size(table.observations.rows))));
  const core::DistanceNotes notes = core::condensed_distances<double>(
      table.observations, spec, {}, std::span<double>(cells.begin(), static_cast<std::size_t>(cells.size())),
      os::threads_or_usable_cpus(static_cast<unsigned>(threads)));
  if (notes.non_finite_as_missing) cells.attr("non_finite_as_missing") = true;
  return cells;
}

// Clusters the rows of x (at least 2) by the distances of `method`, as
// dissimilarities in `precision` ("single" or "double"): what
// cluster_cells gives, and non_finite_as_missing as observation_distances
// notes it.
// [[Rcpp::export]]
Rcpp::List cluster_observations(Rcpp::NumericMatrix x, std::string method, double p, int threads, bool legacy,
                                const std::string& precision, const std::string& order, bool group) {
  const RowTable table = rows_of(x);
  const core::DistanceSpec spec{*core::r_method(method), p};
  const RunRequest request{core::DataKind::dissimilarity, legacy, std::nullopt, threads,
                           group ? core::TieRule::group : core::TieRule::last, leaf_order_named(order)};
  core::DistanceNotes notes;
  Rcpp::List run = precision == "double" ? cluster_rows<double>(table.observations, spec, request, notes)
                                         : cluster_rows<float>(table.observations, spec, request, notes);
  run["non_finite_as_missing"] = notes.non_finite_as_missing;
  return run;
}
