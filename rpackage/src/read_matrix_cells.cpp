// A matrix file read by upgma's own reader, for read_matrix(). The reader's
// message is handed to R, which words the error.

#include <Rcpp.h>

#include <optional>
#include <string>

#include "io/matrix_file.h"

namespace {

Rcpp::NumericMatrix cells_of(const core::ProximityMatrix& matrix) {
  const auto count = static_cast<int>(matrix.count());
  Rcpp::NumericMatrix cells(count, count);
  for (int r = 1; r <= count; ++r) {
    for (int c = 1; c <= count; ++c) {
      cells(r - 1, c - 1) = static_cast<double>(matrix.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c)));
    }
  }
  return cells;
}

}  // namespace

// Reads the matrix file at `path`: `count` rows (a vector of length 1), or
// as many rows as the file has lines of values (length 0). The result is
// list(cells = the N x N matrix), or list(error = "path:line:column:
// message") when the reader stops.
// [[Rcpp::export]]
Rcpp::List read_matrix_cells(const std::string& path, const Rcpp::NumericVector& count) {
  std::optional<std::size_t> rows;
  if (count.size() != 0) rows = static_cast<std::size_t>(count[0]);
  try {
    return Rcpp::List::create(Rcpp::Named("cells") = cells_of(files::read_matrix_file(path, rows)));
  } catch (const files::ReadError& error) {
    return Rcpp::List::create(Rcpp::Named("error") = std::string(error.what()));
  }
}
