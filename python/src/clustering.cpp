/*
 * Runs the core's clustering on cells read through an ArrayView, or directly on a caller's
 * condensed span, and turns the outcome into a Clustering or a thrown refusal. Both routes hand
 * the core the same settings and end in one function that checks how the run finished before it
 * builds the tree. The precision picks the template instantiation at each entry, and the
 * Clustering keeps it, so that the caller's array can later be read again in the same type for the
 * correlation. A floating-point guard stands around both clustering runs and around the
 * correlation. Cells are numbered from 1 in the core and from 0 in messages that quote Python
 * indices.
 */
#include "clustering.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

#include "core/cophenetic.h"
#include "core/number_text.h"
#include "core/run.h"

namespace upgma_python {
namespace {

// Rounding to nearest and no trapping while the core computes, whatever
// the caller's thread has set, so that the merges are upgma's to the bit.
// The caller's environment, its exception flags included, comes back after.
class DefaultFloatingPoint {
 public:
  DefaultFloatingPoint() {
    // The save must come first: after fesetenv there would be only the default environment left to
    // save, and the destructor would not bring the caller's back.
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultFloatingPoint() { std::fesetenv(&saved_); }
  // A copy would put the saved environment back a second time, when the copy itself is destroyed.
  DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
  DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

 private:
  std::fenv_t saved_;
};

// Meant for values already found not finite: a finite 3.0 would come out as "inf".
std::string value_text(double value) {
  if (std::isnan(value)) return "nan";
  return value > 0 ? "inf" : "-inf";
}

// The precision is part of the message because it decides the matter: 1e300 is finite as a double
// but not as a single.
std::string non_finite_message(const ArrayView& view, core::Cell cell, double value, core::Precision precision) {
  const char* const stored = precision == core::Precision::single ? "single" : "double";
  return element_name(view, cell) + " is " + value_text(value) + " in " + stored +
         " precision: without limits every value off the diagonal must be a finite number "
         "(limits='legacy' gives NaN and infinity the program's rules)";
}

std::string stuck_message(std::int32_t merge) {
  return "merge " + std::to_string(merge) +
         " finds no pair of groups to join within the proximity limits: with limits='legacy' a similarity "
         "below -10000, a dissimilarity above 1000000 or a NaN dissimilarity is never joined";
}

// A cell as Python indexes X: X[r, c] from 0, or the place in the
// condensed vector.
std::string python_index(bool condensed, std::size_t count, core::Cell cell) {
  if (!condensed) return "X[" + std::to_string(cell.row - 1) + ", " + std::to_string(cell.column - 1) + "]";
  // The cell may name its pair in either order, while a condensed vector holds each pair once,
  // with the smaller index first.
  const std::size_t first = std::min(cell.row, cell.column) - 1;
  const std::size_t second = std::max(cell.row, cell.column) - 1;
  // The first two terms count the cells of the rows above. With 4 things, cell (2, 4) gives first
  // = 1 and second = 3, so 1*4 - 1 + 1 = 4: X[4], after the pairs 01, 02, 03 and 12.
  return "X[" + std::to_string(first * count - first * (first + 1) / 2 + (second - first - 1)) + "]";
}

std::vector<std::string> warning_texts(bool condensed, std::size_t count,
                                       const std::vector<core::MatrixWarning>& warnings, core::DataKind kind) {
  std::vector<std::string> texts;
  for (const core::MatrixWarning& warning : warnings) {
    texts.push_back(
        core::warning_text(warning, kind, [&](core::Cell cell) { return python_index(condensed, count, cell); }));
  }
  return texts;
}

// The precision is not passed on here: the core takes it from the template argument of
// run_clustering.
core::RunSettings run_settings(const Settings& settings, const core::MergeWatch& watch) {
  core::RunSettings run;
  run.kind = settings.kind;
  run.limits = settings.limits;
  run.self_similarity = settings.self_similarity;
  run.threads = settings.threads;
  run.tie_rule = settings.tie_rule;
  run.watch = watch;
  return run;
}

// The clustering of a finished run, or the run's refusal in the module's
// words.
Clustering clustering_of(core::RunOutcome&& outcome, bool condensed, std::size_t count, const Settings& settings) {
  // The order matters: a stopped or stuck run is turned away before its steps are made into a
  // tree. Merges count from 1, so a stuck_merge of 0 means that none was stuck.
  if (outcome.stopped) throw MergesStopped{};
  if (outcome.stuck_merge != 0) throw ClusteringError(stuck_message(outcome.stuck_merge));
  return Clustering(core::MergeTree(static_cast<int>(count), std::move(outcome.steps)), outcome.scale,
                    settings.precision, warning_texts(condensed, count, outcome.warnings, settings.kind),
                    std::move(outcome.joined));
}

template <class Value>
Clustering cluster_in(const ArrayView& view, const Settings& settings, const core::MergeWatch& watch) {
  ConvertedMatrix<Value> converted = proximity_matrix_of<Value>(view, settings.threads);
  core::SquareCells<Value> cells{std::move(converted.matrix), std::nullopt, std::nullopt};
  // Set only for a condensed vector; for a square array it stays empty.
  if (view.condensed) cells.from_condensed = converted.all_finite;
  core::RunOutcome outcome = core::run_clustering<Value>(std::move(cells), run_settings(settings, watch));
  // This has to be asked here, since clustering_of does not look at non_finite.
  if (outcome.non_finite) {
    throw ClusteringError(
        non_finite_message(view, outcome.non_finite->cell, outcome.non_finite->value, settings.precision));
  }
  return clustering_of(std::move(outcome), view.condensed, view.count, settings);
}

// A row of the caller's cells at a time: neither the matrix nor the
// cophenetic values are held whole.
template <class Value>
std::optional<double> correlation_in(const ArrayView& source, const core::MergeTree& tree) {
  // One buffer serves all rows, so the pointer that upper_row returns holds its row only until the
  // next call. Row r fills count - r places: with 4 things, row 1 takes 3.
  std::vector<Value> row(source.count);
  const std::function<const Value*(int)> upper_row = [&](int r) {
    const auto from = static_cast<std::size_t>(r);
    read_upper_row<Value>(source, from, std::span<Value>(row.data(), source.count - from));
    return row.data();
  };
  return core::cophenetic_correlation_of_rows<Value>(upper_row, tree);
}

}  // namespace

Clustering cluster(const ArrayView& view, const Settings& settings, const core::MergeWatch& watch) {
  // Lives until the function returns, so both the conversion of the cells and the merges run under
  // it.
  const DefaultFloatingPoint floating_point;
  return settings.precision == core::Precision::single ? cluster_in<float>(view, settings, watch)
                                                       : cluster_in<double>(view, settings, watch);
}

namespace {

// A height that is not a finite number, as the message shows it: a NaN is
// "nan" whatever its sign bit.
std::string height_text(double height) { return std::isnan(height) ? "nan" : core::shortest_text(height); }

}  // namespace

void Clustering::refuse_heights_not_finite() const {
  // Merges count from 1; 0 says that every height is finite.
  const int merge = core::first_merge_without_finite_height(tree_.merges(), scale_);
  if (merge == 0) return;
  throw ClusteringError("merge " + std::to_string(merge) + " stands at the height " +
                        height_text(scale_.height_of(tree_.merge(merge).merge_value)) +
                        " (self_similarity " + height_text(scale_.self()) + ", merge value " +
                        height_text(tree_.merge(merge).merge_value) +
                        "): a tree whose heights are not finite numbers has no linkage matrix or Newick text; "
                        "give self_similarity");
}

template <class Value>
std::optional<Clustering> cluster_in_place(std::span<Value> cells, std::size_t count, const Settings& settings,
                                           const core::MergeWatch& watch) {
  const DefaultFloatingPoint floating_point;
  core::RunOutcome outcome =
      core::run_clustering<Value>(core::CondensedSpan<Value>{cells, count}, run_settings(settings, watch));
  if (outcome.non_finite) return std::nullopt;  // the cells as they were
  // The span is condensed by contract, hence the fixed true: warnings name a cell by one index, as
  // X[4], not by row and column.
  return clustering_of(std::move(outcome), true, count, settings);
}

// The template's body is in this file, so other files can link only to the types instantiated
// here.
template std::optional<Clustering> cluster_in_place(std::span<float>, std::size_t, const Settings&,
                                                    const core::MergeWatch&);
template std::optional<Clustering> cluster_in_place(std::span<double>, std::size_t, const Settings&,
                                                    const core::MergeWatch&);

// Writes n(n - 1)/2 values without a check, so `out` must have room for them. For 3 things the
// order is (1, 2), (1, 3), (2, 3).
template <class Value>
void Clustering::write_cophenetic(Value* out) const {
  const core::BasicCopheneticMatrix<Value> cophenetic(tree_, scale_.self());
  for (int r = 1; r < tree_.count(); ++r) {
    for (int c = r + 1; c <= tree_.count(); ++c) *out++ = cophenetic.at(r, c);
  }
}

template void Clustering::write_cophenetic(float*) const;
template void Clustering::write_cophenetic(double*) const;

// The stored precision picks the type in which `source` is read, so the cells are rounded as they
// were for the merges.
std::optional<double> Clustering::cophenetic_correlation(const ArrayView& source) const {
  const DefaultFloatingPoint floating_point;
  return precision_ == core::Precision::single ? correlation_in<float>(source, tree_)
                                               : correlation_in<double>(source, tree_);
}

}  // namespace upgma_python
