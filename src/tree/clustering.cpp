/*
 * Runs the merge loop on a copy of a proximity matrix and returns its steps, or throws DataError
 * with the path and the place of the trouble. Without limits the input is checked first; the
 * outcome is checked under either setting, first for a merge that found no pair and then for
 * values that are not finite.
 */
#include "tree/clustering.h"

#include <cmath>

#include "core/number_text.h"
#include "tree/errors.h"

namespace tree {
namespace {

// Reports the first offending cell that the core search returns, and does nothing when there is
// none.
template <class Value>
void refuse_non_finite(const std::string& path, const core::BasicProximityMatrix<Value>& matrix) {
  const std::optional<core::Cell> cell = core::first_non_finite_cell(matrix);
  if (!cell) return;
  throw DataError{path + ": row " + std::to_string(cell->row) + ", column " + std::to_string(cell->column) +
                  " holds " + core::shortest_text(matrix.at(cell->row, cell->column)) +
                  ": every value off the diagonal must be a finite number (--limits legacy gives NaN and "
                  "infinity upgma's rules)"};
}

}  // namespace

template <class Value>
std::vector<core::MergeStep> cluster_matrix(const std::string& path, const core::BasicProximityMatrix<Value>& matrix,
                                            core::DataKind kind, core::Limits limits, const core::OffDiagonal& cells,
                                            unsigned threads, const core::MergeWatch& watch) {
  if (limits == core::Limits::none) refuse_non_finite(path, matrix);
  // The loop works on this copy, so the caller's matrix is still intact for later comparison with
  // the tree.
  core::BasicProximityMatrix<Value> merged = matrix;
  core::MergeRun run = core::run_merge_loop(merged, kind, limits, cells, threads, watch);
  // Zero means that every merge found a pair; any other value is the number of the merge that did
  // not.
  if (run.stuck_merge != 0) {
    throw DataError{path + ": merge " + std::to_string(run.stuck_merge) +
                    " finds no pair of groups to join within the proximity limits"};
  }
  // Finite input does not make this needless, since arithmetic on very large values can overflow.
  // The first such step is the one named.
  for (const core::MergeStep& step : run.steps) {
    if (!std::isfinite(step.merge_value)) {
      throw DataError{path + ": merge " + std::to_string(step.merge_number) +
                      " joins at a value that is not a finite number"};
    }
  }
  // A member of a local is not moved implicitly, so without std::move the whole vector would be
  // copied.
  return std::move(run.steps);
}

// The template's body is visible in this source alone, so other sources can link just the value
// types instantiated here. A further type needs its own line.
template std::vector<core::MergeStep> cluster_matrix(const std::string&, const core::ProximityMatrix&, core::DataKind,
                                                     core::Limits, const core::OffDiagonal&, unsigned,
                                                     const core::MergeWatch&);
template std::vector<core::MergeStep> cluster_matrix(const std::string&, const core::DoubleProximityMatrix&,
                                                     core::DataKind, core::Limits, const core::OffDiagonal&, unsigned,
                                                     const core::MergeWatch&);

}  // namespace tree
