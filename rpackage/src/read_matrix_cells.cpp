// A matrix file in any format the front ends read, for read_matrix(). The
// reader's message is handed to R, which words the error.

#include <Rcpp.h>

#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "io/proximity_input.h"

namespace {

template <class Value>
Rcpp::NumericMatrix cells_of(const core::BasicProximityMatrix<Value>& matrix) {
  const auto count = static_cast<int>(matrix.count());
  Rcpp::NumericMatrix cells(count, count);
  for (int r = 1; r <= count; ++r) {
    for (int c = 1; c <= count; ++c) {
      cells(r - 1, c - 1) = static_cast<double>(matrix.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c)));
    }
  }
  return cells;
}

// A whole number of at least 1, as read_matrix() checked it; one beyond a
// size is beyond any file.
std::size_t count_of(double count) {
  constexpr double beyond = 18446744073709551616.0;  // 2^64
  return count >= beyond ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(count);
}

}  // namespace

// Reads the matrix file at `path`: `count` things (a vector of length 1),
// or as the file tells (length 0), in the format named by `format` (length
// 1) or told from the content (length 0), data set `data_set` (length 1)
// of a PHYLIP file of several. The result is list(cells = the N
// x N matrix with the labels as dimnames and, for a dat file, whose values
// are upgma's floats, the attribute precision = "single"), with notice =
// the line that says
// where a format the content also fits reads other cells, or list(error =
// "path:line:column: message") when the reader stops.
// [[Rcpp::export]]
Rcpp::List read_matrix_cells(const std::string& path, const Rcpp::NumericVector& count,
                             const Rcpp::CharacterVector& format, const Rcpp::NumericVector& data_set) {
  std::optional<std::size_t> rows;
  if (count.size() != 0) rows = count_of(count[0]);
  std::optional<std::size_t> chosen;
  if (data_set.size() != 0) chosen = count_of(data_set[0]);
  std::optional<io::Format> named;
  if (format.size() != 0) {
    named = io::format_named(Rcpp::as<std::string>(format[0]));
    if (!named) {
      return Rcpp::List::create(Rcpp::Named("error") = "format must be one of " + io::format_names() + ", not '" +
                                                        Rcpp::as<std::string>(format[0]) + "'");
    }
  }
  try {
    return std::visit(
        [&path](const auto& read) {
          Rcpp::NumericMatrix cells = cells_of(read.matrix);
          Rcpp::CharacterVector labels(read.labels.begin() + 1, read.labels.end());
          cells.attr("dimnames") = Rcpp::List::create(labels, labels);
          if constexpr (std::is_same_v<typename decltype(read.matrix)::value_type, float>) {
            cells.attr("precision") = "single";
          }
          if (read.other_reading) {
            return Rcpp::List::create(
                Rcpp::Named("cells") = cells,
                Rcpp::Named("notice") =
                    io::other_reading_text(path, read.format.format, *read.other_reading, {"format = ", "\""}));
          }
          return Rcpp::List::create(Rcpp::Named("cells") = cells);
        },
        io::read_labelled_matrix(path, named, rows, chosen));
  } catch (const io::ReadError& error) {
    return Rcpp::List::create(Rcpp::Named("error") = io::failure_text(error, "format =", "data_set = "));
  }
}
