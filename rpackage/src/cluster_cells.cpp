// The package's one door to the clustering core: a dist object or a
// square matrix of proximities in, the merges of the run out, as the pieces
// of an hclust object. Messages are worded on the R side, but for the
// warnings of the matrix, which the core words for every front end alike.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/data_kind.h"
#include "core/matrix_filling.h"
#include "core/matrix_warnings.h"
#include "core/precision.h"
#include "core/proximity_matrix.h"
#include "core/run.h"
#include "system/usable_cpus.h"
#include "cluster_run.h"
#include "hclust_pieces.h"
#include "r_values.h"

namespace {

// The caller's proximities as R holds them, read in place: a dist
// object's vector of the cells below the diagonal column by column, which
// is the order of the cells above it row by row, or a square matrix
// stored column by column. Doubles and integers, an integer NA as NaN.
struct RCells {
  SEXP values;
  bool condensed;
  std::size_t count;

  template <class Action>
  auto with_values(Action&& action) const {
    if (TYPEOF(values) == INTSXP) {
      const int* const ints = INTEGER(values);
      return action([ints](std::size_t k) {
        return ints[k] == NA_INTEGER ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(ints[k]);
      });
    }
    const double* const doubles = REAL(values);
    return action([doubles](std::size_t k) { return doubles[k]; });
  }
};

template <class Value>
struct FilledMatrix {
  core::BasicProximityMatrix<Value> matrix;
  bool all_finite;
};

// Each cell rounded once to single precision, as the core stores it. A
// double beyond the range of a float becomes an infinity, which the
// non-finite check then names.
template <class Value>
FilledMatrix<Value> proximity_matrix_of(const RCells& cells, unsigned threads) {
  FilledMatrix<Value> filled{core::BasicProximityMatrix<Value>::for_overwrite(cells.count), true};
  filled.all_finite = cells.with_values([&](const auto& value_at) {
    if (cells.condensed) return core::fill_upper_triangle(filled.matrix, value_at, threads);
    const std::size_t n = cells.count;
    return core::fill_square(filled.matrix,
                             [&](std::size_t r, std::size_t c) { return value_at((c - 1) * n + (r - 1)); });
  });
  return filled;
}

// A numeric vector of length 0 (none) or 1.
std::optional<double> given_self(SEXP self) {
  if (Rf_xlength(self) == 0) return std::nullopt;
  return Rf_asReal(self);
}

// Each to follow "d ", cells named by their row and column.
r_values::Kept warning_texts(const std::vector<core::MatrixWarning>& warnings, core::DataKind kind) {
  std::vector<std::string> texts;
  for (const core::MatrixWarning& warning : warnings) texts.push_back(core::warning_text(warning, kind));
  return r_values::strings(texts);
}

template <class Value>
r_values::Kept cluster_in(SEXP values, bool condensed, int count, const std::string& kind, bool legacy, SEXP self,
                          int threads, core::TieRule rule, LeafOrder leaf_order) {
  const RunRequest request{core::data_kind_of(kind), legacy, given_self(self), threads, rule, leaf_order};
  FilledMatrix<Value> filled = proximity_matrix_of<Value>(RCells{values, condensed, static_cast<std::size_t>(count)},
                                                          os::threads_or_usable_cpus(static_cast<unsigned>(threads)));
  core::SquareCells<Value> cells{std::move(filled.matrix), std::nullopt, std::nullopt};
  if (condensed) cells.from_condensed = filled.all_finite;
  return cluster_run<Value>(std::move(cells), static_cast<std::size_t>(count), request);
}

}  // namespace

template <class Value>
r_values::Kept cluster_run(core::RunCells<Value>&& cells, std::size_t count, const RunRequest& request) {
  core::RunSettings settings;
  settings.kind = request.kind;
  settings.limits = request.legacy ? core::Limits::legacy : core::Limits::none;
  settings.self_similarity = request.self;
  settings.threads = os::threads_or_usable_cpus(static_cast<unsigned>(request.threads));
  settings.tie_rule = request.rule;
  bool interrupted = false;
  settings.watch = interrupt_watch(interrupted);
  core::RunOutcome outcome = core::run_clustering<Value>(std::move(cells), settings);
  if (interrupted) throw r_values::Interrupted();
  r_values::NamedList result;
  if (outcome.non_finite) {
    const core::Cell cell = outcome.non_finite->cell;
    return result
        .add("non_finite_cell", r_values::integers({static_cast<int>(cell.row), static_cast<int>(cell.column)}))
        .add("non_finite_value", r_values::number(outcome.non_finite->value))
        .make();
  }
  if (outcome.stuck_merge != 0) return result.add("stuck_merge", r_values::whole_number(outcome.stuck_merge)).make();
  r_values::NamedList merges = hclust_pieces(count, outcome.steps, outcome.scale, request.leaf_order);
  merges.add("threads", r_values::whole_number(static_cast<int>(outcome.threads)));
  merges.add("warnings", warning_texts(outcome.warnings, settings.kind));
  merges.add("joined", joined_pieces(outcome.joined));
  return merges.make();
}

template r_values::Kept cluster_run<float>(core::RunCells<float>&&, std::size_t, const RunRequest&);
template r_values::Kept cluster_run<double>(core::RunCells<double>&&, std::size_t, const RunRequest&);

// Clusters `count` things (at least 2) of `values`, a dist object's
// vector (`condensed`) or a square matrix, doubles or integers, as data of
// `kind` ("dis" or "sim") with cells of `precision` ("single" or
// "double"). Without the legacy limits a cell off the diagonal that is not
// a finite number in that precision stops the run before it starts: the
// result is then list(non_finite_cell = c(row, column)). With them, a step
// that finds no pair gives list(stuck_merge = m). Otherwise the list holds
// the merges, the threads that shared them, and in `warnings` what the
// matrix showed before them. `threads`: the most that may (0: as many as
// pay). `group`: the tie rule `group`, whose joined groups come in `joined`.
// `order`: "hclust" or "sorted", how the merge matrix and the order are
// laid out.
extern "C" SEXP upgma_cluster_cells(SEXP values, SEXP condensed, SEXP count, SEXP kind, SEXP legacy, SEXP self,
                                    SEXP threads, SEXP precision, SEXP order, SEXP group) {
  return r_values::entry([&] {
    const core::TieRule rule = r_values::truth_of(group) ? core::TieRule::group : core::TieRule::last;
    const LeafOrder leaf_order = leaf_order_named(r_values::string_of(order));
    const bool cells_condensed = r_values::truth_of(condensed);
    const int things = r_values::whole_number_of(count);
    const std::string data_kind = r_values::string_of(kind);
    const bool legacy_limits = r_values::truth_of(legacy);
    const int most_threads = r_values::whole_number_of(threads);
    return r_values::string_of(precision) == "double"
               ? cluster_in<double>(values, cells_condensed, things, data_kind, legacy_limits, self, most_threads, rule,
                                    leaf_order)
               : cluster_in<float>(values, cells_condensed, things, data_kind, legacy_limits, self, most_threads, rule,
                                   leaf_order);
  });
}

// "single" or "double": `named` (a character vector of length 1), else
// (length 0) the data's own, by the one rule of every front end.
extern "C" SEXP upgma_run_precision(SEXP named, SEXP data_are_single) {
  return r_values::entry([&] {
    std::optional<core::Precision> asked;
    if (Rf_xlength(named) != 0) {
      asked = r_values::string_of(named) == "double" ? core::Precision::double_ : core::Precision::single;
    }
    const bool single = core::run_precision(asked, r_values::truth_of(data_are_single)) == core::Precision::single;
    return r_values::string(single ? "single" : "double");
  });
}
