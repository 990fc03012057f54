// The package's one door to the clustering core: an R matrix of
// proximities in, the merges of the run out, as the pieces of an hclust
// object. Messages are worded on the R side, but for the warnings of the
// matrix, which the core words for every front end alike.

#include <Rcpp.h>

#include <optional>
#include <string>

#include "core/data_kind.h"
#include "core/matrix_warnings.h"
#include "core/merge_loop.h"
#include "core/merge_tree.h"
#include "core/proximity_matrix.h"

namespace {

// Each cell rounded once to single precision, as the core stores it. A
// double beyond the range of a float becomes an infinity, which the
// non-finite check then names.
core::ProximityMatrix proximity_matrix_of(const Rcpp::NumericMatrix& cells) {
  const auto count = static_cast<std::size_t>(cells.nrow());
  core::ProximityMatrix matrix(count);
  for (std::size_t r = 1; r <= count; ++r) {
    for (std::size_t c = 1; c <= count; ++c) {
      matrix.at(r, c) = static_cast<float>(cells(static_cast<int>(r - 1), static_cast<int>(c - 1)));
    }
  }
  return matrix;
}

// A member of a merge as R's hclust writes it: a thing as minus its
// number, an earlier merge as its step number.
int hclust_member(const core::MergeTree& tree, int node) {
  return tree.is_leaf(node) ? -node : tree.merge_of_node(node);
}

// Row m holds the two groups of merge m, the kept group first: so reading
// the rows from the last one, left side first, gives the leaf order, which
// is how as.dendrogram() lays the leaves out.
Rcpp::IntegerMatrix hclust_merge(const core::MergeTree& tree) {
  Rcpp::IntegerMatrix merge(tree.merge_count(), 2);
  for (int m = 1; m <= tree.merge_count(); ++m) {
    const int node = tree.node_of_merge(m);
    merge(m - 1, 0) = hclust_member(tree, tree.left(node));
    merge(m - 1, 1) = hclust_member(tree, tree.right(node));
  }
  return merge;
}

Rcpp::IntegerVector leaf_order(const core::MergeTree& tree) {
  Rcpp::IntegerVector order(tree.count());
  for (int p = 1; p <= tree.count(); ++p) order[p - 1] = tree.thing_at(p);
  return order;
}

std::optional<float> given_self(const Rcpp::NumericVector& self) {
  if (self.size() == 0) return std::nullopt;
  return static_cast<float>(self[0]);
}

// Each to follow "d ", cells named by their row and column.
Rcpp::CharacterVector warning_texts(const std::vector<core::MatrixWarning>& warnings, core::DataKind kind) {
  Rcpp::CharacterVector texts;
  for (const core::MatrixWarning& warning : warnings) texts.push_back(core::warning_text(warning, kind));
  return texts;
}

Rcpp::List merges_of_run(std::size_t count, const core::MergeRun& run, const core::HeightScale& scale) {
  const core::MergeTree tree(static_cast<int>(count), run.steps);
  const auto merges = static_cast<R_xlen_t>(run.steps.size());
  Rcpp::IntegerVector keep(merges), drop(merges), size(merges);
  Rcpp::NumericVector value(merges), height(merges);
  for (R_xlen_t m = 0; m < merges; ++m) {
    const core::MergeStep& step = run.steps[static_cast<std::size_t>(m)];
    keep[m] = step.keep_label;
    drop[m] = step.drop_label;
    size[m] = step.new_size;
    value[m] = static_cast<double>(step.merge_value);
    height[m] = scale.height_of(step.merge_value);
  }
  return Rcpp::List::create(Rcpp::Named("keep") = keep, Rcpp::Named("drop") = drop, Rcpp::Named("size") = size,
                            Rcpp::Named("value") = value, Rcpp::Named("height") = height,
                            Rcpp::Named("merge") = hclust_merge(tree), Rcpp::Named("order") = leaf_order(tree));
}

}  // namespace

// Clusters the square matrix `cells` (at least 2 things) as data of `kind`
// ("dis" or "sim"). Without the legacy limits a cell off the diagonal that
// is not a finite float stops the run before it starts: the result is then
// list(non_finite_cell = c(row, column)). With them, a step that finds no
// pair gives list(stuck_merge = m). Otherwise the list holds the merges,
// and in `warnings` what the matrix showed before them.
// [[Rcpp::export]]
Rcpp::List cluster_cells(const Rcpp::NumericMatrix& cells, const std::string& kind, bool legacy,
                         const Rcpp::NumericVector& self) {
  core::ProximityMatrix matrix = proximity_matrix_of(cells);
  if (!legacy) {
    if (const std::optional<core::Cell> cell = core::first_non_finite_cell(matrix)) {
      return Rcpp::List::create(Rcpp::Named("non_finite_cell") = Rcpp::IntegerVector::create(
                                    static_cast<int>(cell->row), static_cast<int>(cell->column)));
    }
  }
  const core::DataKind data_kind = core::data_kind_of(kind);
  // Before the merges take the matrix as their working storage.
  const core::HeightScale scale = core::height_scale_for(data_kind, matrix, given_self(self));
  const core::OffDiagonal off_diagonal = core::inspect_off_diagonal(matrix);
  const Rcpp::CharacterVector warnings =
      warning_texts(core::matrix_warnings(matrix, data_kind, off_diagonal), data_kind);
  const core::MergeRun run =
      core::run_merge_loop(matrix, data_kind, legacy ? core::Limits::legacy : core::Limits::none, off_diagonal);
  if (run.stuck_merge != 0) return Rcpp::List::create(Rcpp::Named("stuck_merge") = run.stuck_merge);
  Rcpp::List result = merges_of_run(matrix.count(), run, scale);
  result["warnings"] = warnings;
  return result;
}
