/*
 * Runs one clustering on whichever form of cells it is given and gathers everything about it in a
 * RunOutcome. A visit picks the run_form overload for the form, and that overload leads to a merge
 * loop on a square, on condensed cells or on a list of pairs. On each path the height scale, and
 * where there are any the warnings, are taken from the cells before the loop, because the loop
 * uses the cells up. A run that cannot start returns early with only the reason filled in: a
 * non-finite cell, or a need for more memory than allowed.
 */
#include "core/run.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/matrix_filling.h"

namespace core {
namespace {

template <class Value>
std::optional<NonFiniteCell> non_finite_of(const BasicProximityMatrix<Value>& matrix) {
  const std::optional<Cell> cell = first_non_finite_cell(matrix);
  if (!cell) return std::nullopt;
  return NonFiniteCell{*cell, static_cast<double>(matrix.at(cell->row, cell->column))};
}

// The cells lie row by row above the diagonal and k follows them: for a count of 4, k = 0 to 2 are
// (1, 2) to (1, 4) and k = 3 is (2, 3). A count of 0 or 1 has no cells and gives none.
template <class Value>
std::optional<NonFiniteCell> non_finite_of(std::span<const Value> cells, std::size_t count) {
  std::size_t k = 0;
  for (std::size_t r = 1; r < count; ++r) {
    for (std::size_t c = r + 1; c <= count; ++c, ++k) {
      if (!std::isfinite(cells[k])) return NonFiniteCell{{r, c}, static_cast<double>(cells[k])};
    }
  }
  return std::nullopt;
}

// Each cell is written to both triangles, so the square is symmetric bit for bit; the diagonal
// keeps what the constructor put there.
template <class Value>
BasicProximityMatrix<Value> square_with_zero_diagonal(std::span<const Value> cells, std::size_t count) {
  BasicProximityMatrix<Value> matrix(count);
  std::size_t k = 0;
  for (std::size_t r = 1; r < count; ++r) {
    for (std::size_t c = r + 1; c <= count; ++c, ++k) matrix.at(r, c) = matrix.at(c, r) = cells[k];
  }
  return matrix;
}

// Fills only what the loop found, so the scale and warnings set before it stay.
void take_loop(MergeRun&& run, RunOutcome& outcome) {
  outcome.steps = std::move(run.steps);
  outcome.stuck_merge = run.stuck_merge;
  outcome.stopped = run.stopped;
  outcome.threads = run.threads;
  outcome.joined = std::move(run.joined);
}

LoopThreads loop_threads(const RunSettings& settings) {
  LoopThreads threads(settings.threads);
  threads.fewest_shared_rows = settings.fewest_shared_rows;
  return threads;
}

template <class Value>
RunOutcome run_square(SquareCells<Value>& cells, const RunSettings& settings) {
  RunOutcome outcome;
  BasicProximityMatrix<Value>& matrix = cells.matrix;
  // from_condensed has three states: empty for cells given as a square, else whether the converted
  // cells are known to be finite. Empty counts as not known here.
  const bool finite_known = cells.from_condensed.value_or(false);
  // The loop reads only the upper triangle of a finite symmetric matrix;
  // the search for a non-finite cell, the full scans and the largest
  // similarity read both.
  const bool scale_reads_both = settings.kind == DataKind::similarity && !settings.self_similarity;
  // Must come before the search and the scale below. Finite converted dissimilarities skip it; the
  // same cells as similarities without a self-similarity need it, since their scale reads both
  // triangles.
  if (cells.from_condensed && (!finite_known || scale_reads_both)) mirror_upper_triangle(matrix);
  if (settings.limits == Limits::none && !finite_known) {
    outcome.non_finite = non_finite_of(matrix);
    if (outcome.non_finite) return outcome;
  }
  // Before the merges take the matrix as their working storage.
  outcome.scale = height_scale_for(settings.kind, matrix, settings.self_similarity);
  const LoopThreads threads = loop_threads(settings);
  // Condensed cells are symmetric by construction, and their finiteness
  // is known from the conversion.
  const OffDiagonal off_diagonal = cells.from_condensed ? OffDiagonal{true, *cells.from_condensed}
                                   : cells.known        ? *cells.known
                                                        : inspect_for_run(matrix, threads);
  outcome.warnings = matrix_warnings(matrix, settings.kind, off_diagonal,
                                     cells.from_condensed ? CellsGiven::condensed : CellsGiven::square);
  take_loop(run_merge_loop(matrix, settings.kind, settings.limits, off_diagonal, threads, settings.watch,
                           settings.tie_rule),
            outcome);
  return outcome;
}

// Both callers have ruled out non-finite cells first. The loop works in the span itself, so the
// values are not to be read as input afterwards.
template <class Value>
RunOutcome run_condensed(std::span<Value> cells, std::size_t count, CondensedDiagonal diagonal,
                         const RunSettings& settings) {
  RunOutcome outcome;
  outcome.scale = height_scale_for(settings.kind, std::span<const Value>(cells), settings.self_similarity);
  outcome.warnings = diagonal == CondensedDiagonal::zero
                         ? zero_diagonal_warnings(std::span<const Value>(cells), count, settings.kind)
                         : condensed_warnings(std::span<const Value>(cells), count, settings.kind);
  take_loop(run_merge_loop_on_condensed(cells, count, settings.kind, settings.limits, loop_threads(settings),
                                        settings.watch, settings.tie_rule),
            outcome);
  return outcome;
}

template <class Value>
RunOutcome run_pairs(PairCells<Value>& cells, const RunSettings& settings) {
  RunOutcome outcome;
  // The need is stated before the engine takes any of it.
  const std::uint64_t need = sparse_loop_bytes<Value>(cells.count, cells.pairs.size());
  // A need equal to the limit still runs. On the early return the pairs have not been moved from.
  if (need > settings.most_bytes) {
    outcome.beyond_memory = need;
    return outcome;
  }
  // A default self-similarity is derived from the pairs, so it must be found before they are moved
  // into the loop.
  const Value self = settings.kind == DataKind::dissimilarity ? Value{0}
                     : settings.self_similarity ? static_cast<Value>(*settings.self_similarity)
                                                : default_self_similarity(cells.pairs, cells.cutoff);
  outcome.scale = HeightScale(settings.kind, self);
  SparseRun<Value> run =
      run_sparse_merge_loop(cells.count, std::move(cells.pairs), cells.cutoff, settings.kind, settings.threads,
                            cells.memory, settings.tie_rule, settings.watch);
  outcome.steps = std::move(run.steps);
  outcome.stopped = run.stopped;
  outcome.certain_merge = run.certain_merge;
  outcome.note = run.note;
  outcome.conflict = run.conflict;
  outcome.joined = std::move(run.joined);
  return outcome;
}

template <class Value>
RunOutcome run_form(SquareCells<Value>& cells, const RunSettings& settings) {
  return run_square(cells, settings);
}

// A finite triangle stays condensed. Otherwise the square is passed on with from_condensed empty,
// so run_square treats it as a given square: it inspects it, and under Limits::none ends with the
// non-finite cell.
template <class Value>
RunOutcome run_form(CondensedCells<Value>& cells, const RunSettings& settings) {
  const std::span<const Value> read(cells.cells);
  if (!non_finite_of(read, cells.count)) return run_condensed(std::span<Value>(cells.cells), cells.count, cells.diagonal, settings);
  // The legacy rules of NaN and infinity are those of the square.
  SquareCells<Value> square{square_with_zero_diagonal(read, cells.count), std::nullopt, std::nullopt};
  // The square holds its own copy; `read` still points at the old cells and must not be used from
  // here on.
  cells.cells = {};
  return run_square(square, settings);
}

// Unlike the owned condensed cells, a non-finite cell ends the run here whatever the limits are.
template <class Value>
RunOutcome run_form(CondensedSpan<Value>& cells, const RunSettings& settings) {
  RunOutcome outcome;
  outcome.non_finite = non_finite_of(std::span<const Value>(cells.cells), cells.count);
  if (outcome.non_finite) return outcome;
  return run_condensed(cells.cells, cells.count, cells.diagonal, settings);
}

// Moves the cells above the diagonal of `matrix`, row by row, to the start
// of its memory, and copies them after themselves. Every cell moves to a
// place at or before its own, so none is overwritten before it is moved;
// n(n - 1) cells fit in n x n.
template <class Value>
std::span<Value> pack_twice(BasicProximityMatrix<Value>& matrix) {
  const std::size_t n = matrix.count();
  Value* const cells = matrix.row(1).data();
  Value* packed = cells;
  // Rows count from 1, so the first r cells of row r end with the diagonal. For n = 3 the cells at
  // offsets 1, 2 and 5 move to 0, 1 and 2, and their copies go to 3, 4 and 5. This relies on the
  // rows lying one after another in memory.
  for (std::size_t r = 1; r < n; ++r) {
    const std::span<const Value> after_diagonal = std::span<const Value>(matrix.row(r)).subspan(r);
    packed = std::copy(after_diagonal.begin(), after_diagonal.end(), packed);
  }
  const auto pairs = static_cast<std::size_t>(packed - cells);
  std::copy(cells, packed, packed);
  return {cells, 2 * pairs};
}

template <class Value>
RunOutcome run_form(KeptSquare<Value>& cells, const RunSettings& settings) {
  BasicProximityMatrix<Value>& matrix = *cells.matrix;
  // Packing keeps only the upper triangle, so it needs equal triangles, and the condensed loop
  // needs finite cells and at least one pair. Otherwise a copy is merged: the kept square stays as
  // it was and packed_as_read is not set.
  if (!cells.known.symmetric_bit_for_bit || !cells.known.finite || matrix.count() < 2) {
    SquareCells<Value> copy{matrix, std::nullopt, cells.known};
    return run_square(copy, settings);
  }
  // What the run reads of the square before the merges, read before the
  // square's memory is taken for the packed cells.
  RunOutcome outcome;
  outcome.scale = height_scale_for(settings.kind, matrix, settings.self_similarity);
  outcome.warnings = matrix_warnings(matrix, settings.kind, cells.known);
  const std::size_t count = matrix.count();
  // The first half is merged and the second stays as read: for 4 things, 6 cells each.
  // packed_as_read points into the matrix's memory, so it lasts no longer than that.
  const std::span<Value> both = pack_twice(matrix);
  *cells.packed_as_read = both.last(both.size() / 2);
  take_loop(run_merge_loop_on_condensed(both.first(both.size() / 2), count, settings.kind, settings.limits,
                                        loop_threads(settings), settings.watch, settings.tie_rule),
            outcome);
  return outcome;
}

template <class Value>
RunOutcome run_form(PairCells<Value>& cells, const RunSettings& settings) {
  return run_pairs(cells, settings);
}

}  // namespace

// The form is visited as an lvalue, so the overloads can overwrite its cells or move them out; the
// caller's cells are used up.
template <class Value>
RunOutcome run_clustering(RunCells<Value>&& cells, const RunSettings& settings) {
  return std::visit([&](auto& form) { return run_form(form, settings); }, cells);
}

template RunOutcome run_clustering(RunCells<float>&&, const RunSettings&);
template RunOutcome run_clustering(RunCells<double>&&, const RunSettings&);

}  // namespace core
