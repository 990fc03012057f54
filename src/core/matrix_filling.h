#pragma once
// A caller's proximities, wherever they lie, written once into the core's
// proximity matrix: the front ends read their arrays through these, each
// with its own way to fetch an element. A square matrix fills every cell;
// a condensed vector (the cells above the diagonal row by row, SciPy's
// order, which is also R's `dist`: its lower triangle column by column)
// fills the upper triangle and the diagonal, which is all that the merge
// loop reads of a finite symmetric matrix.

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "core/proximity_matrix.h"
#include "core/row_bands.h"

namespace core {
namespace filling {

// A value minus itself is 0 exactly when it is finite: a test without a
// branch, noted while the cells are written.
template <class Value>
unsigned not_finite(Value cell) {
  return static_cast<unsigned>(cell - cell != Value{0});
}

// The matrix's cell type (float today).
template <class Matrix>
using CellOf = std::remove_cvref_t<decltype(std::declval<Matrix&>().row(1)[0])>;

// Rows first + 1 to last of the upper triangle and their diagonal cells,
// from the elements value_at(k) of the condensed vector. Returns whether
// every cell written is finite.
template <class Matrix, class ValueAt>
bool fill_upper_rows(Matrix& matrix, const ValueAt& value_at, std::size_t first, std::size_t last) {
  using Cell = CellOf<Matrix>;
  const std::size_t n = matrix.count();
  unsigned seen_not_finite = 0;
  std::size_t k = condensed_row_start(first + 1, n);
  for (std::size_t r = first + 1; r <= last; ++r) {
    const std::span<Cell> row = matrix.row(r);
    row[r - 1] = Cell{0};
    for (std::size_t c = r + 1; c <= n; ++c, ++k) {
      row[c - 1] = static_cast<Cell>(value_at(k));
      seen_not_finite |= not_finite(row[c - 1]);
    }
  }
  return seen_not_finite == 0;
}

}  // namespace filling

// The diagonal 0 and the upper triangle from a condensed vector of
// n(n - 1)/2 elements, value_at(k) giving element k (from 0) in the
// matrix's cell type or one that converts to it (each value rounded once).
// A large matrix is filled in bands of rows on threads of their own: the
// conversion is a pass over all the memory of the matrix. The lower
// triangle is left as it was. Returns whether every cell is finite.
// At most `threads` threads share it (0: as many as pay).
template <class Matrix, class ValueAt>
bool fill_upper_triangle(Matrix& matrix, const ValueAt& value_at, unsigned threads = 0) {
  const std::size_t n = matrix.count();
  std::vector<char> band_finite(n, true);  // by the band's first row
  for_each_band(n, bands_that_pay(n, threads), [&](std::size_t first, std::size_t last) {
    band_finite[first] = filling::fill_upper_rows(matrix, value_at, first, last);
  });
  return std::find(band_finite.begin(), band_finite.end(), false) == band_finite.end();
}

// Every cell (r, c) from value_at(r, c), rows and columns counted from 1.
// In square tiles, so that reading a matrix stored column by column (R's,
// numpy's in Fortran order) stays within the cache as writing row by row
// does. Returns whether every cell, the diagonal's too, is finite.
template <class Matrix, class ValueAt>
bool fill_square(Matrix& matrix, const ValueAt& value_at) {
  using Cell = filling::CellOf<Matrix>;
  constexpr std::size_t tile = 64;
  const std::size_t n = matrix.count();
  unsigned seen_not_finite = 0;
  for (std::size_t top = 1; top <= n; top += tile) {
    const std::size_t bottom = std::min(top + tile - 1, n);
    for (std::size_t left = 1; left <= n; left += tile) {
      const std::size_t right = std::min(left + tile - 1, n);
      for (std::size_t r = top; r <= bottom; ++r) {
        const std::span<Cell> row = matrix.row(r);
        for (std::size_t c = left; c <= right; ++c) {
          row[c - 1] = static_cast<Cell>(value_at(r, c));
          seen_not_finite |= filling::not_finite(row[c - 1]);
        }
      }
    }
  }
  return seen_not_finite == 0;
}

// Copies the upper triangle onto the lower one, in square tiles, so that
// the column-wise writes of a large matrix stay within the cache.
template <class Matrix>
void mirror_upper_triangle(Matrix& matrix) {
  constexpr std::size_t tile = 64;
  const std::size_t n = matrix.count();
  for (std::size_t top = 1; top <= n; top += tile) {
    const std::size_t bottom = std::min(top + tile - 1, n);
    for (std::size_t left = top; left <= n; left += tile) {
      const std::size_t right = std::min(left + tile - 1, n);
      for (std::size_t r = top; r <= bottom; ++r) {
        for (std::size_t c = std::max(left, r + 1); c <= right; ++c) matrix.at(c, r) = matrix.at(r, c);
      }
    }
  }
}

}  // namespace core
