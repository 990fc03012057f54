// The distances between the rows of a numeric matrix, computed by the
// core: the values of R's dist() and of vegan's vegdist(method = "bray"),
// straight into the vector of a dist object, or into the cells of a run in
// its precision. The R side checks the method, words the messages and sets
// the attributes.
//
// The dist object's vector is returned bare, not in a list, with the
// attributes the R side gives already set: R takes a vector the library
// kept from its collector as shared, so that an attr<- there would copy
// hundreds of megabytes. R leaves it unfilled, so that its pages are first
// touched by the threads that compute them.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/distances.h"
#include "core/metric_names.h"
#include "system/usable_cpus.h"
#include "cluster_run.h"
#include "r_values.h"

namespace {

// R holds a matrix column by column; the core reads rows.
struct RowTable {
  std::vector<double> values;
  core::Observations observations;
};

RowTable rows_of(SEXP x) {
  const r_values::Kept matrix = r_values::as(x, REALSXP);
  const auto rows = static_cast<std::size_t>(Rf_nrows(matrix.get()));
  const auto columns = static_cast<std::size_t>(Rf_ncols(matrix.get()));
  RowTable table{std::vector<double>(rows * columns), {}};
  const double* values = REAL(matrix.get());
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
r_values::Kept cluster_rows(const core::Observations& observations, const core::DistanceMeasure& measure,
                            const RunRequest& request, core::DistanceNotes& notes) {
  const std::size_t size = core::condensed_size(observations.rows);
  const unsigned threads = os::threads_or_usable_cpus(static_cast<unsigned>(request.threads));
  if (request.legacy) {
    core::CondensedCells<Value> cells{std::vector<Value>(size), observations.rows};
    notes = core::condensed_distances<Value>(observations, measure, {}, std::span<Value>(cells.cells), threads);
    return cluster_run<Value>(std::move(cells), observations.rows, request);
  }
  const std::unique_ptr<Value[]> memory(new Value[size]);
  const std::span<Value> cells(memory.get(), size);
  notes = core::condensed_distances<Value>(observations, measure, {}, cells, threads);
  return cluster_run<Value>(core::CondensedSpan<Value>{cells, observations.rows}, observations.rows, request);
}

}  // namespace

// `x`: a numeric matrix; `method`: one of R's names; `p`: Minkowski's
// power; `threads`: the most that may share the pairs (0: as many as pay);
// `attributes`: a named list, set on the cells in its order. The cells,
// with the attribute non_finite_as_missing too where binary met a feature
// that is Inf or -Inf.
extern "C" SEXP upgma_observation_distances(SEXP x, SEXP method, SEXP p, SEXP threads, SEXP attributes) {
  return r_values::entry([&] {
    const RowTable table = rows_of(x);
    const core::DistanceMeasure measure{*core::r_method(r_values::string_of(method)), r_values::number_of(p)};
    const std::size_t size = core::condensed_size(table.observations.rows);
    r_values::Kept cells = r_values::doubles(static_cast<R_xlen_t>(size));
    const core::DistanceNotes notes = core::condensed_distances<double>(
        table.observations, measure, {}, std::span<double>(REAL(cells.get()), size),
        os::threads_or_usable_cpus(static_cast<unsigned>(r_values::whole_number_of(threads))));
    const SEXP names = Rf_getAttrib(attributes, R_NamesSymbol);
    for (R_xlen_t a = 0; a < Rf_xlength(attributes); ++a) {
      Rf_setAttrib(cells.get(), Rf_install(r_values::string_of(names, a).c_str()), VECTOR_ELT(attributes, a));
    }
    if (notes.non_finite_as_missing) {
      const r_values::Kept noted = r_values::truth(true);
      Rf_setAttrib(cells.get(), Rf_install("non_finite_as_missing"), noted.get());
    }
    return cells;
  });
}

// Clusters the rows of x (at least 2) by the distances of `method`, as
// dissimilarities in `precision` ("single" or "double"), with `legacy`
// limits, the tie rule `group` and the `order` of cluster_cells: what
// cluster_cells gives, and non_finite_as_missing as observation_distances
// notes it.
extern "C" SEXP upgma_cluster_observations(SEXP x, SEXP method, SEXP p, SEXP threads, SEXP legacy, SEXP precision,
                                           SEXP order, SEXP group) {
  return r_values::entry([&] {
    const RowTable table = rows_of(x);
    const core::DistanceMeasure measure{*core::r_method(r_values::string_of(method)), r_values::number_of(p)};
    const RunRequest request{core::DataKind::dissimilarity,
                             r_values::truth_of(legacy),
                             std::nullopt,
                             r_values::whole_number_of(threads),
                             r_values::truth_of(group) ? core::TieRule::group : core::TieRule::last,
                             leaf_order_named(r_values::string_of(order))};
    core::DistanceNotes notes;
    r_values::Kept run = r_values::string_of(precision) == "double"
                             ? cluster_rows<double>(table.observations, measure, request, notes)
                             : cluster_rows<float>(table.observations, measure, request, notes);
    const r_values::Kept noted = r_values::truth(notes.non_finite_as_missing);
    Rf_setAttrib(run.get(), Rf_install("non_finite_as_missing"), noted.get());
    return run;
  });
}
