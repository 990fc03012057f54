#include "core/proximity_matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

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

// Tile by tile, so that the cells read down a column come from a few rows
// held in the cache rather than from a new row each.
bool is_symmetric_bit_for_bit(const ProximityMatrix& matrix) {
  constexpr std::size_t tile = 32;
  const std::size_t n = matrix.count();
  for (std::size_t r0 = 1; r0 <= n; r0 += tile) {
    const std::size_t r_end = std::min(n + 1, r0 + tile);
    for (std::size_t c0 = r0; c0 <= n; c0 += tile) {
      const std::size_t c_end = std::min(n + 1, c0 + tile);
      std::uint32_t differ = 0;
      for (std::size_t r = r0; r < r_end; ++r) {
        for (std::size_t c = std::max(c0, r + 1); c < c_end; ++c) {
          differ |= std::bit_cast<std::uint32_t>(matrix.at(r, c)) ^ std::bit_cast<std::uint32_t>(matrix.at(c, r));
        }
      }
      if (differ != 0) return false;
    }
  }
  return true;
}

}  // namespace core
