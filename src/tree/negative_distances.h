#pragma once
// Dissimilarities below zero: the merges they make stand below the leaves,
// so the tree's heights and branch lengths are negative. Such data are
// clustered all the same, and the user is told.

#include <optional>
#include <string>

#include "core/data_kind.h"
#include "core/proximity_matrix.h"

namespace tree {

// The warning for a matrix of dissimilarities with a negative value off
// the diagonal, naming the first one row by row; none for similarities or
// when every such value is at least zero.
template <class Value>
std::optional<std::string> negative_distance_warning(const std::string& path, core::DataKind kind,
                                                     const core::BasicProximityMatrix<Value>& matrix);

}  // namespace tree
