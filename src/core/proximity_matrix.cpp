#include "core/proximity_matrix.h"

#include <algorithm>
#include <cmath>

namespace core {

ProximityMatrix::ProximityMatrix(std::size_t count)
    : count_(count), cells_(std::make_unique<float[]>(count * count)) {}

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
    const std::span<const float> row = matrix.row(r);
    for (std::size_t c = 1; c <= n; ++c) {
      if (c != r && !std::isfinite(row[c - 1])) return Cell{r, c};
    }
  }
  return std::nullopt;
}

}  // namespace core
