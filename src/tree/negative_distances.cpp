/*
 * Words the warning for a dissimilarity matrix that holds a value below zero. The matrix is
 * scanned only as far as the first such cell, and that cell's value, row and column go into the
 * text.
 */
#include "tree/negative_distances.h"

#include "core/number_text.h"

namespace tree {
namespace {

template <class Value>
std::optional<core::Cell> first_negative_cell(const core::BasicProximityMatrix<Value>& matrix) {
  // Both triangles are scanned, with rows and columns counted from 1. A NaN is not below 0 in this
  // comparison, so it is passed over.
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (std::size_t c = 1; c <= matrix.count(); ++c) {
      if (r != c && matrix.at(r, c) < 0) return core::Cell{r, c};
    }
  }
  return std::nullopt;
}

}  // namespace

template <class Value>
std::optional<std::string> negative_distance_warning(const std::string& path, core::DataKind kind,
                                                     const core::BasicProximityMatrix<Value>& matrix) {
  if (kind != core::DataKind::dissimilarity) return std::nullopt;
  const std::optional<core::Cell> cell = first_negative_cell(matrix);
  if (!cell) return std::nullopt;
  return path + " holds negative dissimilarities, the first " + core::shortest_fixed(matrix.at(cell->row, cell->column)) +
         " in row " + std::to_string(cell->row) + ", column " + std::to_string(cell->column) +
         ": merges below 0 give negative heights and branch lengths";
}

// The template's body stands only here, so each value type that callers use needs its
// instantiation below.
template std::optional<std::string> negative_distance_warning(const std::string&, core::DataKind,
                                                              const core::ProximityMatrix&);
template std::optional<std::string> negative_distance_warning(const std::string&, core::DataKind,
                                                              const core::DoubleProximityMatrix&);

}  // namespace tree
