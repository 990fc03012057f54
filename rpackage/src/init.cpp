// The package's entry points, registered with R so that the R side calls
// them by symbol (.Call(upgma_cluster_cells, ...)) and nothing else of the
// library is found by name.

#define R_NO_REMAP
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

extern "C" {
SEXP upgma_cluster_cells(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP upgma_run_precision(SEXP, SEXP);
SEXP upgma_cluster_pairs(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP upgma_read_matrix_cells(SEXP, SEXP, SEXP, SEXP);
SEXP upgma_observation_distances(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP upgma_cluster_observations(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP upgma_bootstrap_cells(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP upgma_tree_page(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

}

namespace {

// R's table takes every entry as one type of function; the cast through
// void (*)() says that the types differ on purpose.
template <class Function>
DL_FUNC entry(Function* function) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

extern "C" {
// The name R looks for when it loads the library, the one symbol it exports.
attribute_visible void R_init_upgma(DllInfo* library) {
  static const R_CallMethodDef entries[] = {
      {"upgma_cluster_cells", entry(&upgma_cluster_cells), 10},
      {"upgma_run_precision", entry(&upgma_run_precision), 2},
      {"upgma_cluster_pairs", entry(&upgma_cluster_pairs), 11},
      {"upgma_read_matrix_cells", entry(&upgma_read_matrix_cells), 4},
      {"upgma_observation_distances", entry(&upgma_observation_distances), 5},
      {"upgma_cluster_observations", entry(&upgma_cluster_observations), 8},
      {"upgma_bootstrap_cells", entry(&upgma_bootstrap_cells), 7},
      {"upgma_tree_page", entry(&upgma_tree_page), 10},
      {nullptr, nullptr, 0},
  };
  R_registerRoutines(library, nullptr, entries, nullptr, nullptr);
  R_useDynamicSymbols(library, FALSE);
  R_forceSymbols(library, TRUE);
}
}
