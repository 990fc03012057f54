// The distances between the rows of a numeric matrix, computed by the
// core straight into the vector of a dist object: the values of R's dist()
// and of vegan's vegdist(method = "bray"). The R side checks the method,
// words the messages and sets the attributes.
//
// The vector is left unfilled, so that its pages are first touched by the
// threads that compute them (not zeroed on one thread beforehand), and it
// is returned bare, not in a list: the R side then sets its attributes in
// place instead of copying hundreds of megabytes it shares with the list.

#include <Rcpp.h>

#include <string>
#include <vector>

#include "core/distances.h"
#include "core/metric_names.h"
#include "system/usable_cpus.h"

// The cells, with the attribute non_finite_as_missing where binary met
// a feature that is Inf or -Inf.
// [[Rcpp::export]]
Rcpp::NumericVector observation_distances(Rcpp::NumericMatrix x, std::string method, double p, int threads) {
  const auto rows = static_cast<std::size_t>(x.nrow());
  const auto columns = static_cast<std::size_t>(x.ncol());
  // R holds a matrix column by column; the core reads rows.
  std::vector<double> by_row(rows * columns);
  const double* values = x.begin();
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t r = 0; r < rows; ++r) by_row[r * columns + c] = values[c * rows + r];
  }
  const core::DistanceSpec spec{*core::r_method(method), p};
  Rcpp::NumericVector cells(Rcpp::no_init(static_cast<R_xlen_t>(core::condensed_size(rows))));
  const core::DistanceNotes notes = core::condensed_distances<double>(
      {by_row.data(), rows, columns}, spec, {}, std::span<double>(cells.begin(), static_cast<std::size_t>(cells.size())),
      os::threads_or_usable_cpus(static_cast<unsigned>(threads)));
  if (notes.non_finite_as_missing) cells.attr("non_finite_as_missing") = true;
  return cells;
}
