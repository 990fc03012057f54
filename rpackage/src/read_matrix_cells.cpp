// A matrix file in any format the front ends read, for read_matrix(). The
// reader's message is handed to R, which words the error.

#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "io/proximity_input.h"
#include "r_values.h"

namespace {

template <class Value>
r_values::Kept cells_of(const core::BasicProximityMatrix<Value>& matrix) {
  const std::size_t count = matrix.count();
  r_values::Kept cells = r_values::matrix(REALSXP, static_cast<int>(count), static_cast<int>(count));
  double* const stored = REAL(cells.get());  // column by column
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = 1; c <= count; ++c) stored[(c - 1) * count + (r - 1)] = static_cast<double>(matrix.at(r, c));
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
extern "C" SEXP upgma_read_matrix_cells(SEXP path, SEXP count, SEXP format, SEXP data_set) {
  return r_values::entry([&] {
    const std::string file = r_values::string_of(path);
    std::optional<std::size_t> rows;
    if (Rf_xlength(count) != 0) rows = count_of(Rf_asReal(count));
    std::optional<std::size_t> chosen;
    if (Rf_xlength(data_set) != 0) chosen = count_of(Rf_asReal(data_set));
    r_values::NamedList result;
    std::optional<io::Format> named;
    if (Rf_xlength(format) != 0) {
      const std::string name = r_values::string_of(format);
      named = io::format_named(name);
      if (!named) {
        const std::string refusal = "format must be one of " + io::format_names() + ", not '" + name + "'";
        return result.add("error", r_values::string(refusal)).make();
      }
    }
    std::optional<io::LabelledMatrix> read;
    try {
      read = io::read_labelled_matrix(file, named, rows, chosen);
    } catch (const io::ReadError& error) {
      return result.add("error", r_values::string(io::failure_text(error, "format =", "data_set = "))).make();
    }
    return std::visit(
        [&](const auto& matrix) {
          r_values::Kept cells = cells_of(matrix.matrix);
          const r_values::Kept labels =
              r_values::strings(std::vector<std::string>(matrix.labels.begin() + 1, matrix.labels.end()));
          const r_values::Kept both(Rf_allocVector(VECSXP, 2));
          SET_VECTOR_ELT(both.get(), 0, labels.get());
          SET_VECTOR_ELT(both.get(), 1, labels.get());
          Rf_setAttrib(cells.get(), R_DimNamesSymbol, both.get());
          if constexpr (std::is_same_v<typename decltype(matrix.matrix)::value_type, float>) {
            const r_values::Kept single = r_values::string("single");
            Rf_setAttrib(cells.get(), Rf_install("precision"), single.get());
          }
          result.add("cells", std::move(cells));
          if (matrix.other_reading) {
            result.add("notice", r_values::string(io::other_reading_text(file, matrix.format.format,
                                                                         *matrix.other_reading, {"format = ", "\""})));
          }
          return result.make();
        },
        *read);
  });
}
