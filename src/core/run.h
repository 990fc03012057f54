#pragma once
// One clustering run, for every front end: the cells in one of five forms
// and plain settings in, one outcome out. The run holds the rules that
// every route shares, so that they cannot drift apart between front ends:
// which cells must be finite, the scale of the heights (the default
// self-similarity), the warnings of the matrix, the dense or the sparse
// engine, and what a run that stopped, stuck or met a pair given twice
// came to. A front end only converts its input to cells and the outcome
// to its own words.
//
// A new setting goes into RunSettings with a default that keeps every
// route as it was; a new input route either makes one of the forms
// of cells or adds a form to RunCells and its case to run.cpp.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory_resource>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/data_kind.h"
#include "core/matrix_warnings.h"
#include "core/merge_loop.h"
#include "core/merge_step.h"
#include "core/merge_tree.h"
#include "core/sparse_merge_loop.h"
#include "core/thing_pairs.h"
#include "core/tie_rule.h"

namespace core {

// Every cell of a square matrix, owned by the run, whose merges work in
// it. `from_condensed`: the matrix was filled from a condensed vector into
// its upper triangle only, and holds whether all those cells were finite;
// the run mirrors them where a rule reads both triangles, and words its
// warnings as for cells given above the diagonal.
template <class Value>
struct SquareCells {
  BasicProximityMatrix<Value> matrix;
  std::optional<bool> from_condensed;
  // What inspect_off_diagonal finds, when the caller knows it already.
  std::optional<OffDiagonal> known;
};

// How the warnings of condensed cells see the diagonal, which they do not
// hold: absent (a caller's condensed vector), or 0 (upgma-tree's condensed
// file, which stands for the square with a zero diagonal).
enum class CondensedDiagonal { absent, zero };

// The cells above the diagonal of `count` things, row by row, owned by the
// run. When one is not a finite number the run clusters the square they
// describe (diagonal 0), under the square's rules.
template <class Value>
struct CondensedCells {
  std::vector<Value> cells;
  std::size_t count;
  CondensedDiagonal diagonal = CondensedDiagonal::absent;
};

// The same in the caller's memory, worked in place: afterwards the cells
// hold nothing a caller can use. When one is not a finite number the run
// makes no merge, leaves them as they are and says so (non_finite), so
// that the caller may copy them into a square.
template <class Value>
struct CondensedSpan {
  std::span<Value> cells;
  std::size_t count;
  CondensedDiagonal diagonal = CondensedDiagonal::absent;
};

// A square the caller keeps as read, for what it reads after the merges
// (upgma-tree's ties and cophenetic correlation), in as little memory as
// the cells allow. The run works in a copy of it; or, when `known` says
// its cells are finite and symmetric bit for bit, it moves the cells above
// the diagonal, row by row, to the start of the square's own memory,
// copies them after themselves, works in the first copy and sets
// `*packed_as_read` to the second: no memory beside the square, whose
// cells are then those two copies.
template <class Value>
struct KeptSquare {
  BasicProximityMatrix<Value>* matrix;
  OffDiagonal known;
  std::span<Value>* packed_as_read;
};

// Pairs of things 1 to `count` (the list is consumed), every other pair at
// `cutoff`: the sparse engine, whose lists take their memory from
// `memory` (see run_sparse_merge_loop).
template <class Value>
struct PairCells {
  ThingPairs<Value> pairs;
  std::size_t count;
  Value cutoff;
  std::pmr::memory_resource* memory = std::pmr::get_default_resource();
};

template <class Value>
using RunCells =
    std::variant<SquareCells<Value>, CondensedCells<Value>, CondensedSpan<Value>, KeptSquare<Value>, PairCells<Value>>;

struct RunSettings {
  DataKind kind = DataKind::dissimilarity;
  Limits limits = Limits::none;
  std::optional<double> self_similarity;  // similarities; none: the default of the cells
  // The most threads (0: no limit; front ends pass os::usable_cpus's).
  unsigned threads = 0;
  TieRule tie_rule = TieRule::last;
  // Told of the merges; its false stops the run (the outcome says stopped).
  MergeWatch watch;
  // Below this many things the dense loop starts no thread.
  std::size_t fewest_shared_rows = default_fewest_shared_rows;
  // Pairs: the most bytes the sparse engine may take (see
  // sparse_loop_bytes); a run that would need more asks for none of them.
  std::uint64_t most_bytes = std::numeric_limits<std::uint64_t>::max();
};

// The first cell off the diagonal that is not a finite number, as the
// cells hold it.
struct NonFiniteCell {
  Cell cell;
  double value;
};

struct RunOutcome {
  std::vector<MergeStep> steps;  // merge 1 first; complete unless a field below says otherwise
  HeightScale scale{DataKind::dissimilarity, 0.0};
  std::vector<MatrixWarning> warnings;  // what the cells showed before the merges
  // Pairs: the first merge that joins groups with a pair left out (0: none
  // does); its height is the certain height. Dense cells: 0.
  std::int32_t certain_merge = 0;
  PairsNote note;                           // pairs: what they came to
  std::optional<ConflictingPair> conflict;  // pairs: one given twice with two values; no merge made
  std::optional<NonFiniteCell> non_finite;  // no merge made: a cell the rules refuse
  std::optional<std::uint64_t> beyond_memory;  // pairs, no merge made: the bytes needed, above most_bytes
  std::int32_t stuck_merge = 0;             // legacy limits: the merge that found no pair (steps before it kept)
  bool stopped = false;                     // the watch stopped the run: the steps made so far
  unsigned threads = 1;                     // that shared the dense merges
  std::vector<JoinedGroup> joined;          // TieRule::group

  // Every merge made.
  bool complete() const { return !stopped && stuck_merge == 0 && !conflict && !non_finite && !beyond_memory; }
};

// Throws what the engines throw (std::invalid_argument for pairs out of
// range, std::bad_alloc).
template <class Value>
RunOutcome run_clustering(RunCells<Value>&& cells, const RunSettings& settings);

extern template RunOutcome run_clustering(RunCells<float>&&, const RunSettings&);
extern template RunOutcome run_clustering(RunCells<double>&&, const RunSettings&);

}  // namespace core
