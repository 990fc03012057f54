#include "clustering.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/cophenetic.h"
#include "core/matrix_warnings.h"
#include "core/matrix_filling.h"
#include "core/number_text.h"

namespace upgma_python {
namespace {

// Rounding to nearest and no trapping while the core computes, whatever
// the caller's thread has set, so that the merges are upgma's to the bit.
// The caller's environment, its exception flags included, comes back after.
class DefaultFloatingPoint {
 public:
  DefaultFloatingPoint() {
    std::fegetenv(&saved_);
    std::fesetenv(FE_DFL_ENV);
  }
  ~DefaultFloatingPoint() { std::fesetenv(&saved_); }
  DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
  DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

 private:
  std::fenv_t saved_;
};

std::string value_text(double value) {
  if (std::isnan(value)) return "nan";
  return value > 0 ? "inf" : "-inf";
}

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
  const std::size_t first = std::min(cell.row, cell.column) - 1;
  const std::size_t second = std::max(cell.row, cell.column) - 1;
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

template <class Value>
Clustering cluster_in(const ArrayView& view, const Settings& settings, const core::MergeWatch& watch) {
  ConvertedMatrix<Value> converted = proximity_matrix_of<Value>(view, settings.threads);
  core::BasicProximityMatrix<Value>& matrix = converted.matrix;
  // The loop reads only the upper triangle of a finite symmetric matrix;
  // the search for a non-finite cell, the full scans and the largest
  // similarity read both.
  const bool similarity_scale = settings.kind == core::DataKind::similarity && !settings.self_similarity;
  if (view.condensed && (!converted.all_finite || similarity_scale)) core::mirror_upper_triangle(matrix);
  if (settings.limits == core::Limits::none && !converted.all_finite) {
    if (const std::optional<core::Cell> cell = core::first_non_finite_cell(matrix)) {
      throw ClusteringError(non_finite_message(view, *cell, matrix.at(cell->row, cell->column), settings.precision));
    }
  }
  // Before the merges change the matrix.
  const core::HeightScale scale = core::height_scale_for(settings.kind, matrix, settings.self_similarity);
  // A condensed vector is symmetric by construction, and its finiteness is
  // known from the conversion.
  const core::OffDiagonal cells = view.condensed ? core::OffDiagonal{true, converted.all_finite}
                                                 : core::inspect_for_run(matrix, settings.threads);
  const std::vector<std::string> warnings = warning_texts(
      view.condensed, view.count,
      core::matrix_warnings(matrix, settings.kind, cells,
                            view.condensed ? core::CellsGiven::condensed : core::CellsGiven::square),
      settings.kind);
  core::MergeRun run =
      core::run_merge_loop(matrix, settings.kind, settings.limits, cells, settings.threads, watch, settings.tie_rule);
  if (run.stopped) throw MergesStopped{};
  if (run.stuck_merge != 0) throw ClusteringError(stuck_message(run.stuck_merge));
  return Clustering(core::MergeTree(static_cast<int>(view.count), std::move(run.steps)), scale, settings.precision,
                    warnings, std::move(run.joined));
}

template <class Value>
std::optional<double> correlation_in(const ArrayView& source, const core::MergeTree& tree, double self) {
  return core::cophenetic_correlation(proximity_matrix_of<Value>(source).matrix,
                                      core::BasicCopheneticMatrix<Value>(tree, self));
}

}  // namespace

Clustering cluster(const ArrayView& view, const Settings& settings, const core::MergeWatch& watch) {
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
  // The largest cell, for the default self-similarity, and whether all are
  // finite, in one pass before the merges change them.
  Value largest = -std::numeric_limits<Value>::infinity();
  unsigned seen_not_finite = 0;
  for (const Value cell : cells) {
    seen_not_finite |= static_cast<unsigned>(cell - cell != Value{0});
    largest = cell > largest ? cell : largest;
  }
  if (seen_not_finite != 0) return std::nullopt;
  const Value self = settings.self_similarity ? static_cast<Value>(*settings.self_similarity)
                                              : (largest > 1 ? largest : Value{1});
  const core::HeightScale scale(settings.kind, settings.kind == core::DataKind::dissimilarity ? Value{0} : self);
  const std::vector<std::string> warnings = warning_texts(
      true, count, core::condensed_warnings(std::span<const Value>(cells), count, settings.kind), settings.kind);
  core::MergeRun run = core::run_merge_loop_on_condensed(cells, count, settings.kind, settings.limits, settings.threads,
                                                         watch, settings.tie_rule);
  if (run.stopped) throw MergesStopped{};
  if (run.stuck_merge != 0) throw ClusteringError(stuck_message(run.stuck_merge));
  return Clustering(core::MergeTree(static_cast<int>(count), std::move(run.steps)), scale, settings.precision,
                    warnings, std::move(run.joined));
}

template std::optional<Clustering> cluster_in_place(std::span<float>, std::size_t, const Settings&,
                                                    const core::MergeWatch&);
template std::optional<Clustering> cluster_in_place(std::span<double>, std::size_t, const Settings&,
                                                    const core::MergeWatch&);

template <class Value>
void Clustering::write_cophenetic(Value* out) const {
  const core::BasicCopheneticMatrix<Value> cophenetic(tree_, scale_.self());
  for (int r = 1; r < tree_.count(); ++r) {
    for (int c = r + 1; c <= tree_.count(); ++c) *out++ = cophenetic.at(r, c);
  }
}

template void Clustering::write_cophenetic(float*) const;
template void Clustering::write_cophenetic(double*) const;

std::optional<double> Clustering::cophenetic_correlation(const ArrayView& source) const {
  const DefaultFloatingPoint floating_point;
  return precision_ == core::Precision::single ? correlation_in<float>(source, tree_, scale_.self())
                                               : correlation_in<double>(source, tree_, scale_.self());
}

}  // namespace upgma_python
