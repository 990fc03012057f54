#include "tree/clustering.h"

#include <algorithm>
#include <cmath>

#include "core/cophenetic.h"
#include "core/number_text.h"
#include "tree/errors.h"

namespace tree {
namespace {

template <class Value>
void refuse_non_finite(const std::string& path, const core::BasicProximityMatrix<Value>& matrix) {
  const std::optional<core::Cell> cell = core::first_non_finite_cell(matrix);
  if (!cell) return;
  throw DataError{path + ": row " + std::to_string(cell->row) + ", column " + std::to_string(cell->column) +
                  " holds " + core::shortest_text(matrix.at(cell->row, cell->column)) +
                  ": every value off the diagonal must be a finite number (--limits legacy gives NaN and "
                  "infinity upgma's rules)"};
}

// Moves the cells above the diagonal of `matrix`, row by row, to the start
// of its memory, and copies them after themselves: the merges' cells, and
// the cells as read. Every cell moves to a place at or before its own, so
// none is overwritten before it is moved. n(n - 1) cells fit in n x n.
template <class Value>
std::span<Value> pack_twice(core::BasicProximityMatrix<Value>& matrix) {
  const std::size_t n = matrix.count();
  Value* const cells = matrix.row(1).data();
  Value* packed = cells;
  for (std::size_t r = 1; r < n; ++r) {
    const std::span<const Value> after_diagonal = std::span<const Value>(matrix.row(r)).subspan(r);
    packed = std::copy(after_diagonal.begin(), after_diagonal.end(), packed);
  }
  const auto pairs = static_cast<std::size_t>(packed - cells);
  std::copy(cells, packed, packed);
  return {cells, 2 * pairs};
}

void refuse_merges_not_made(const std::string& path, const core::MergeRun& run) {
  if (run.stuck_merge != 0) {
    throw DataError{path + ": merge " + std::to_string(run.stuck_merge) +
                    " finds no pair of groups to join within the proximity limits"};
  }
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
    : form_(Form::square), count_(input.count()), threads_(threads) {
  if (input.condensed) {
    const std::vector<Value>& read = input.condensed->cells;
    if (std::all_of(read.begin(), read.end(), [](Value cell) { return std::isfinite(cell); })) {
      form_ = Form::condensed;
      condensed_ = std::move(input.condensed->cells);
      input.condensed.reset();
      return;
    }
    // The legacy rules of NaN and infinity are those of the square.
    input.matrix = io::square_of(*input.condensed);
    input.condensed.reset();
  }
  square_ = std::move(input.matrix);
  cells_ = core::inspect_for_run(square_, threads_);
  if (cells_.symmetric_bit_for_bit && cells_.finite) form_ = Form::packed;
}

template <class Value>
std::vector<core::MatrixWarning> MatrixCells<Value>::warnings(core::DataKind kind) const {
  if (form_ == Form::condensed) return core::zero_diagonal_warnings(std::span<const Value>(condensed_), count_, kind);
  return core::matrix_warnings(square_, kind, cells_);
}

template <class Value>
core::HeightScale MatrixCells<Value>::scale(core::DataKind kind, std::optional<double> self) const {
  if (form_ == Form::condensed) return core::height_scale_for(kind, std::span<const Value>(condensed_), self);
  return core::height_scale_for(kind, square_, self);
}

template <class Value>
std::vector<core::MergeStep> MatrixCells<Value>::cluster(const std::string& path, core::DataKind kind,
                                                         core::Limits limits, const core::MergeWatch& watch,
                                                         core::TieRule rule) {
  core::MergeRun run;
  if (form_ == Form::square) {
    if (limits == core::Limits::none) refuse_non_finite(path, square_);
    core::BasicProximityMatrix<Value> merged = square_;
    run = core::run_merge_loop(merged, kind, limits, cells_, threads_, watch, rule);
  } else {
    std::span<Value> merged;
    if (form_ == Form::packed) {
      const std::span<Value> both = pack_twice(square_);
      merged = both.first(both.size() / 2);
      original_ = both.last(both.size() / 2);
    } else {
      condensed_copy_ = condensed_;
      merged = condensed_;
      original_ = condensed_copy_;
    }
    run = core::run_merge_loop_on_condensed(merged, count_, kind, limits, threads_, watch, rule);
  }
  refuse_merges_not_made(path, run);
  joined_ = std::move(run.joined);
  return std::move(run.steps);
}

template <class Value>
std::optional<double> MatrixCells<Value>::correlation(const core::MergeTree& tree) const {
  if (form_ == Form::square) return core::cophenetic_correlation(square_, tree);
  return core::cophenetic_correlation(std::span<const Value>(original_), tree);
}

template <class Value>
std::optional<std::vector<core::TiedMerge>> MatrixCells<Value>::ties(core::DataKind kind,
                                                                     std::span<const core::MergeStep> steps,
                                                                     std::size_t listed_pairs) {
  if (form_ == Form::square) return core::tied_merges(std::move(square_), kind, steps, listed_pairs);
  return core::tied_merges_in_condensed(original_, count_, kind, steps, listed_pairs);
}

template class MatrixCells<float>;
template class MatrixCells<double>;

}  // namespace tree
