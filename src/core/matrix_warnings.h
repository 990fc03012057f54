#pragma once
// Faults of a proximity matrix that still make a tree, told before the
// merges: cells that differ from their mirrors, values that look like the
// other data kind, negative dissimilarities. Each front end shows them its
// own way (a line on standard error, a Python warning, an R warning); the
// tree is the same with or without them.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/data_kind.h"
#include "core/proximity_matrix.h"

namespace core {

enum class MatrixFault { not_symmetric, kind_looks_wrong, negative_dissimilarity };

struct MatrixWarning {
  MatrixFault fault;
  // not_symmetric: the first pair, row by row, by its cell above the
  // diagonal; kind_looks_wrong: the diagonal cell of row 1;
  // negative_dissimilarity: the first negative cell off the diagonal.
  Cell cell;
  double value;        // the cell's, in its precision
  double other = 0.0;  // not_symmetric: the mirror's; kind_looks_wrong: the closest other cell of row 1
  std::size_t pairs = 0;  // not_symmetric: the pairs that differ
  bool in_double = false;  // the cells are doubles: the values are written with a double's digits
  friend bool operator==(const MatrixWarning&, const MatrixWarning&) = default;
};

// The shape of the cells the front end was given.
enum class CellsGiven {
  square,          // every cell
  condensed,       // the cells above the diagonal only: symmetric, no diagonal
};

// The warnings for a matrix about to be clustered as `kind`, in the order of
// MatrixFault. `cells` is what inspect_off_diagonal found, so that a matrix
// whose triangles agree bit for bit costs no pass for its symmetry:
// - not symmetric: some cell (r, c) and its mirror (c, r) hold different
//   values (NaN and NaN agree);
// - the kind looks wrong: in every row the diagonal lies beyond every other
//   cell of the row, above them for dissimilarities (a thing farther from
//   itself than from any other), below them for similarities;
// - negative dissimilarities: a value below 0 off the diagonal.
template <class Value>
std::vector<MatrixWarning> matrix_warnings(const BasicProximityMatrix<Value>& matrix, DataKind kind,
                                           const OffDiagonal& cells, CellsGiven given = CellsGiven::square);

// The same for the cells above the diagonal of `count` things, row by row
// (SciPy's condensed order): of the three, only negative dissimilarities
// can be there.
template <class Value>
std::vector<MatrixWarning> condensed_warnings(std::span<const Value> cells, std::size_t count, DataKind kind);

// The warnings of matrix_warnings for the square matrix of `count` things
// whose cells off the diagonal are those `cells` gives above it (and their
// mirrors below it) and whose diagonal holds 0, as upgma-tree reads a
// condensed file: without that square.
template <class Value>
std::vector<MatrixWarning> zero_diagonal_warnings(std::span<const Value> cells, std::size_t count, DataKind kind);

// How a front end names a cell, as "row 2, column 3" or "X[1, 2]".
using CellName = std::function<std::string(Cell)>;
std::string row_and_column(Cell cell);

// The words of a warning, to follow the name of the matrix ("MATRIX.DAT
// is not symmetric: ...").
std::string warning_text(const MatrixWarning& warning, DataKind kind, const CellName& name = row_and_column);

}  // namespace core
