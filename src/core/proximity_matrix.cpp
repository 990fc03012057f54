#include "core/proximity_matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/row_bands.h"

namespace core {
namespace {

constexpr std::uint32_t exponent_bits = 0x7f800000u;

// Whether any of cells[0, count) is a NaN or an infinity (all exponent
// bits set); without a branch per cell, so that the test runs on vectors.
bool holds_non_finite(const float* cells, std::size_t count) {
  std::uint32_t found = 0;
  for (std::size_t c = 0; c < count; ++c) {
    found |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(cells[c]) & exponent_bits) == exponent_bits);
  }
  return found != 0;
}

}  // namespace

ProximityMatrix::ProximityMatrix(std::size_t count)
    : count_(count), cells_(std::make_unique<float[]>(count * count)) {}

ProximityMatrix ProximityMatrix::for_overwrite(std::size_t count) {
  ProximityMatrix matrix;
  matrix.count_ = count;
  matrix.cells_ = std::make_unique_for_overwrite<float[]>(count * count);
  return matrix;
}

ProximityMatrix::ProximityMatrix(const ProximityMatrix& other)
    : count_(other.count_), cells_(std::make_unique_for_overwrite<float[]>(other.count_ * other.count_)) {
  std::copy_n(other.cells_.get(), count_ * count_, cells_.get());
}

ProximityMatrix& ProximityMatrix::operator=(const ProximityMatrix& other) {
  if (this != &other) *this = ProximityMatrix(other);
  return *this;
}

std::optional<Cell> first_non_finite_cell(const ProximityMatrix& matrix) {
  const std::size_t n = matrix.count();
  for (std::size_t r = 1; r <= n; ++r) {
    const float* const row = matrix.row(r).data();
    if (!holds_non_finite(row, r - 1) && !holds_non_finite(row + r, n - r)) continue;
    for (std::size_t c = 1; c <= n; ++c) {
      if (c != r && !std::isfinite(row[c - 1])) return Cell{r, c};
    }
  }
  return std::nullopt;
}

namespace {

constexpr std::size_t tile = 32;

// Compares the tiles of the tile rows [first, last) with their mirrors:
// the tile below the diagonal is first copied, turned over, into a small
// table, so that both sides of the comparison are read along rows. A tile
// on the diagonal is compared whole: its cells below the diagonal repeat
// the comparisons above it, and a diagonal cell equals itself. Notes in
// differs[t] whether tile row t has a cell whose mirror holds other bits
// (and stops there), and in non_finite[t] whether one of the cells it read
// above the diagonal (or on it) is a NaN or an infinity.
void compare_tile_rows(const ProximityMatrix& matrix, std::size_t first, std::size_t last, char* differs,
                       char* non_finite) {
  const std::size_t n = matrix.count();
  const float* const cells = matrix.row(1).data();
  std::uint32_t turned[tile][tile];
  for (std::size_t t = first; t < last; ++t) {
    const std::size_t r0 = t * tile;
    const std::size_t rows = std::min(tile, n - r0);
    std::uint32_t exponents_full = 0;
    for (std::size_t c0 = r0; c0 < n; c0 += tile) {
      const std::size_t columns = std::min(tile, n - c0);
      for (std::size_t j = 0; j < columns; ++j) {
        const float* const below = cells + (c0 + j) * n + r0;
        for (std::size_t i = 0; i < rows; ++i) turned[i][j] = std::bit_cast<std::uint32_t>(below[i]);
      }
      std::uint32_t differ = 0;
      for (std::size_t i = 0; i < rows; ++i) {
        const float* const above = cells + (r0 + i) * n + c0;
        for (std::size_t j = 0; j < columns; ++j) {
          const auto bits = std::bit_cast<std::uint32_t>(above[j]);
          differ |= bits ^ turned[i][j];
          exponents_full |= static_cast<std::uint32_t>((bits & exponent_bits) == exponent_bits);
        }
      }
      if (differ != 0) {
        differs[t] = true;
        return;
      }
    }
    non_finite[t] = exponents_full != 0;
  }
}

}  // namespace

// While the two triangles agree, the upper one tells whether the cells are
// finite; once they differ, or where the only NaN or infinity might lie on
// the diagonal, a plain pass over the cells does.
OffDiagonal inspect_off_diagonal(const ProximityMatrix& matrix, ThreadTeam* team) {
  const std::size_t tile_rows = (matrix.count() + tile - 1) / tile;
  std::vector<char> differs(tile_rows, false), non_finite(tile_rows, false);
  for_each_band(tile_rows, team, [&](std::size_t first, std::size_t last) {
    compare_tile_rows(matrix, first, last, differs.data(), non_finite.data());
  });
  const bool symmetric = std::find(differs.begin(), differs.end(), true) == differs.end();
  const bool surely_finite = symmetric && std::find(non_finite.begin(), non_finite.end(), true) == non_finite.end();
  return {symmetric, surely_finite || !first_non_finite_cell(matrix)};
}

}  // namespace core
