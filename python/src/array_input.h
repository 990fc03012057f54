#pragma once
// The caller's proximities as the module reads them: a square matrix
// (n, n) or a condensed vector of the n(n - 1)/2 cells above the diagonal
// in SciPy's order (row by row), of any integer or floating element type,
// with any strides, read in place.

#include <cstddef>
#include <span>
#include <string>

#include "core/proximity_matrix.h"

namespace upgma_python {

enum class ElementType { int8, int16, int32, int64, uint8, uint16, uint32, uint64, float32, float64, long_double };

struct ArrayView {
  const char* data;
  ElementType element;
  bool condensed;
  std::size_t count;  // n, the number of things
  // Bytes from one element to the next: along a row and down a column of
  // a square matrix; along the vector of a condensed one (in `column_stride`).
  std::ptrdiff_t row_stride;
  std::ptrdiff_t column_stride;
};

template <class Value>
struct ConvertedMatrix {
  core::BasicProximityMatrix<Value> matrix;
  // Whether every cell, the diagonal's too, is a finite number: noted while
  // converting, so that a finite matrix needs no search for the first cell
  // that is not.
  bool all_finite;
};

// The proximity matrix of the view, each value rounded once to the
// precision of the cells (float or double). A condensed vector fills the upper triangle and a diagonal of
// 0, and leaves the lower triangle unset: the merge loop reads no more of a
// finite symmetric matrix, and core::mirror_upper_triangle fills it for the rest.
// A large condensed vector is converted by up to `threads` threads (0: as
// many as pay).
template <class Value>
ConvertedMatrix<Value> proximity_matrix_of(const ArrayView& view, unsigned threads = 0);

// Cells (row, row + 1) to (row, n) of the caller's array, each rounded once
// to `Value` as the matrix's cells are, into `cells` (n - row of them).
template <class Value>
void read_upper_row(const ArrayView& view, std::size_t row, std::span<Value> cells);

// Where the cell (row, column) of the matrix lies in the caller's array,
// in Python's notation: "X[2, 4] (row 3, column 5, counting things from
// 1)", or "X[7] (things 2 and 5, counting from 1)" in a condensed vector.
std::string element_name(const ArrayView& view, core::Cell cell);

}  // namespace upgma_python
