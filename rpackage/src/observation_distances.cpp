// The distances between the rows of a numeric matrix, computed by the
// core straight into the vector of a dist object: the values of R's dist()
// and of vegan's vegdist(method = "bray"). The R side checks the method,
// words the messages and sets the attributes.

#include <Rcpp.h>

#include <string>
#include <vector>

#include "core/distances.h"
#include "core/metric_names.h"
#include "system/usable_cpus.h"

// [[Rcpp::export]]
Rcpp::List observation_distances(Rcpp::NumericMatrix x, std::string method, double p, int threads) {
  const auto rows = static_cast<std::size_t>(x.nrow());
  const auto columns = static_cast<std::size_t>(x.ncol());
  // R holds a matrix column by column; the core reads rows.
  std::vector<double> by_row(rows * columns);
  const double* values = x.begin();
  for (std::size_t c = 0; c < columns; ++c) {
    for (std::size_t r = 0; r < rows; ++r) by_row[r * columns + c] = values[c * rows + r];
  }
  const core::DistanceSpec spec{*core::r_method(method), p};
  Rcpp::NumericVector cells(static_cast<R_xlen_t>(core::condensed_size(rows)));
  const core::DistanceNotes notes = core::condensed_distances<double>(
      {by_row.data(), rows, columns}, spec, {}, std::span<double>(cells.begin(), static_cast<std::size_t>(cells.size())),
      os::threads_or_usable_cpus(static_cast<unsigned>(threads)));
  return Rcpp::List::create(Rcpp::Named("cells") = cells,
                            Rcpp::Named("non_finite_as_missing") = notes.non_finite_as_missing);
}
