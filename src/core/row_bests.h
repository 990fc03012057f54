#pragma once
// The closest pair without a full scan of the upper triangle per step.
//
// For a matrix whose off-diagonal cells are all finite the two searches
// come down to "the last cell in scan order holding the largest (smallest)
// value, if it lies within the start value": for finite values the
// difference taken in double is zero exactly when the values are equal and
// keeps their order. Each live row then keeps its own best cell (the last
// live column after it with the row's extreme value), and a merge touches
// only the rows whose best it moved or removed. Averages of finite values
// stay finite, so a matrix that starts finite stays so for the whole run.

#include <optional>
#include <vector>

#include "core/agglomeration.h"

namespace core {

class RowBests {
 public:
  RowBests(const ProximityMatrix& matrix, const LiveGroups& groups, DataKind kind, Limits limits);

  // The pair the search for the data kind would choose; none when no cell
  // lies within the start value.
  std::optional<ChosenPair> choose() const;

  // Brings the row bests up to date after merge_groups joined `drop` into
  // `keep`.
  void merged(const ProximityMatrix& matrix, const LiveGroups& groups, std::size_t keep, std::size_t drop);

 private:
  bool better(float candidate, float best) const;
  void find_row_best(const ProximityMatrix& matrix, const LiveGroups& groups, std::size_t position);

  DataKind kind_;
  float start_;
  // By row: the best value over the live columns after it, and the last
  // column holding it (0 for the last live row, which has none).
  std::vector<float> value_;
  std::vector<std::size_t> column_;
  const LiveGroups* groups_;
};

}  // namespace core
