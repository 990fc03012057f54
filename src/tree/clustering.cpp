/*
 * Holds the cells of a proximity matrix, condensed or square, and runs the clustering and the
 * questions asked about it afterwards. The constructor empties the input and settles the form.
 * cluster must come before correlation and ties, because it sets original_ and read_in_cells_, by
 * which those two choose between the condensed cells as read and the square. ties may give the
 * square away, so correlation has to be asked before it.
 */
#include "tree/clustering.h"

#include <algorithm>
#include <cmath>

#include "core/cophenetic.h"
#include "core/fan_out.h"
#include "core/number_text.h"
#include "tree/errors.h"

namespace tree {
namespace {

// A copy of `cells` made on threads: the pages of a large copy are first
// touched, and so given by the system, in slices at once rather than one
// after another.
template <class Value>
std::unique_ptr<Value[]> copy_on_threads(std::span<const Value> cells, unsigned threads) {
  // 262144 cells, which is 2 MiB of doubles or 1 MiB of floats.
  constexpr std::size_t slice = std::size_t{1} << 18;
  // Left unset on purpose: filling it with zeros here would touch every page on this one thread,
  // before the slices start.
  std::unique_ptr<Value[]> copy = std::make_unique_for_overwrite<Value[]>(cells.size());
  core::for_each_slice(cells.size(), slice, threads, [&](std::size_t first, std::size_t last) {
    // The slices do not overlap, so the threads write without a lock.
    std::copy(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.begin() + static_cast<std::ptrdiff_t>(last),
              copy.get() + first);
  });
  return copy;
}

// Throws for the first trouble found, the most telling first: a bad cell can be named by row and
// column, a bad merge only by its number.
void refuse_merges_not_made(const std::string& path, const core::RunOutcome& run) {
  if (run.non_finite) {
    throw DataError{path + ": row " + std::to_string(run.non_finite->cell.row) + ", column " +
                    std::to_string(run.non_finite->cell.column) + " holds " +
                    core::shortest_text(run.non_finite->value) +
                    ": every value off the diagonal must be a finite number (--limits legacy gives NaN and "
                    "infinity upgma's rules)"};
  }
  if (run.stuck_merge != 0) {
    throw DataError{path + ": merge " + std::to_string(run.stuck_merge) +
                    " finds no pair of groups to join within the proximity limits"};
  }
  // Finite cells do not rule this out, since arithmetic on very large values can overflow to
  // infinity.
  for (const core::MergeStep& step : run.steps) {
    if (!std::isfinite(step.merge_value)) {
      throw DataError{path + ": merge " + std::to_string(step.merge_number) +
                      " joins at a value that is not a finite number"};
    }
  }
}

}  // namespace

template <class Value>
MatrixCells<Value>::MatrixCells(io::ProximityInput<Value>& input, unsigned threads)
    : count_(input.count()), threads_(threads) {
  if (input.condensed) {
    const std::vector<Value>& read = input.condensed->cells;
    // One NaN or infinity anywhere sends the whole matrix to the square form.
    if (std::all_of(read.begin(), read.end(), [](Value cell) { return std::isfinite(cell); })) {
      condensed_form_ = true;
      // Moved rather than copied, so that a large matrix is not held twice; `read` refers to the
      // emptied vector from here on.
      condensed_ = std::move(input.condensed->cells);
      input.condensed.reset();
      return;
    }
    // The legacy rules of NaN and infinity are those of the square.
    input.matrix = io::square_of(*input.condensed);
    // Frees the condensed cells as soon as the square holds them.
    input.condensed.reset();
  }
  square_ = std::move(input.matrix);
}

template <class Value>
core::RunOutcome MatrixCells<Value>::cluster(const std::string& path, const core::RunSettings& settings) {
  core::RunOutcome outcome;
  if (condensed_form_) {
    // The run gets condensed_ itself as its working cells, so the copy has to be made before it
    // starts. original_ is only a view of that copy, which must live as long.
    condensed_copy_ = copy_on_threads<Value>(condensed_, threads_);
    original_ = std::span<Value>(condensed_copy_.get(), condensed_.size());
    outcome = core::run_clustering<Value>(
        core::CondensedSpan<Value>{condensed_, count_, core::CondensedDiagonal::zero}, settings);
  } else {
    const core::OffDiagonal cells = core::inspect_for_run(square_, threads_);
    outcome = core::run_clustering<Value>(core::KeptSquare<Value>{&square_, cells, &original_}, settings);
  }
  // On the square path the run is handed original_ to fill. If it is still empty, correlation and
  // ties read square_ instead.
  read_in_cells_ = condensed_form_ || !original_.empty();
  refuse_merges_not_made(path, outcome);
  return outcome;
}

template <class Value>
std::optional<double> MatrixCells<Value>::correlation(const core::MergeTree& tree) const {
  if (!read_in_cells_) return core::cophenetic_correlation(square_, tree);
  return core::cophenetic_correlation(std::span<const Value>(original_), tree);
}

template <class Value>
std::optional<std::vector<core::TiedMerge>> MatrixCells<Value>::ties(core::DataKind kind,
                                                                     std::span<const core::MergeStep> steps,
                                                                     std::size_t listed_pairs) {
  const core::LoopThreads threads(threads_);
  // Moves square_ out, so neither correlation nor a second call of ties can use it afterwards. The
  // condensed path leaves its cells in place.
  if (!read_in_cells_) return core::tied_merges(std::move(square_), kind, steps, listed_pairs, threads);
  return core::tied_merges_in_condensed(original_, count_, kind, steps, listed_pairs, threads);
}

template class MatrixCells<float>;
template class MatrixCells<double>;

}  // namespace tree
