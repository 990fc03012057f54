// The distances between the rows of a numeric matrix, computed by the
// core straight into the vector of a dist object: the values of R's dist()
// and of vegan's vegdist(method = "bray"). The R side checks the method,
// words the messages and sets the attributes.

#include <string>
#include <vector>

#include "core/distances.h"
#include "core/metric_names.h"
#include "system/usable_cpus.h"
#include "r_values.h"

// `x`: a numeric matrix; `method`: one of R's names; `p`: Minkowski's
// power; `threads`: the most that may share the pairs (0: as many as pay).
extern "C" SEXP upgma_observation_distances(SEXP x, SEXP method, SEXP p, SEXP threads) {
  return r_values::entry([&] {
    const r_values::Kept matrix = r_values::as(x, REALSXP);
    const auto rows = static_cast<std::size_t>(Rf_nrows(matrix.get()));
    const auto columns = static_cast<std::size_t>(Rf_ncols(matrix.get()));
    // R holds a matrix column by column; the core reads rows.
    std::vector<double> by_row(rows * columns);
    const double* values = REAL(matrix.get());
    for (std::size_t c = 0; c < columns; ++c) {
      for (std::size_t r = 0; r < rows; ++r) by_row[r * columns + c] = values[c * rows + r];
    }
    const core::DistanceSpec spec{*core::r_method(r_values::string_of(method)), r_values::number_of(p)};
    const std::size_t size = core::condensed_size(rows);
    r_values::Kept cells = r_values::doubles(static_cast<R_xlen_t>(size));
    const core::DistanceNotes notes = core::condensed_distances<double>(
        {by_row.data(), rows, columns}, spec, {}, std::span<double>(REAL(cells.get()), size),
        os::threads_or_usable_cpus(static_cast<unsigned>(r_values::whole_number_of(threads))));
    r_values::NamedList result;
    result.add("cells", std::move(cells)).add("non_finite_as_missing", r_values::truth(notes.non_finite_as_missing));
    return result.make();
  });
}
