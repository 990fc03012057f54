#pragma once
// The closest pair without a full scan of the upper triangle per step.
//
// For a matrix whose off-diagonal cells are all finite the two searches
// come down to "the last cell in scan order holding the largest (smallest)
// value, if it lies within the start value": for finite values the
// difference taken in double is zero exactly when the values are equal and
// keeps their order. Each row then keeps its own best cell (the last column
// with the row's extreme value), and a merge touches only the rows whose
// best it moved or removed. Averages of finite values stay finite, so a
// matrix that starts finite stays so for the whole run.

#include "cluster/agglomeration.h"

namespace cluster {

class RowBests {
 public:
  // Whether the accelerated search applies: every cell off the diagonal of
  // rows and columns 1 to N is finite.
  static bool applies(const WorkingStorage& storage);

  RowBests(const WorkingStorage& storage, DataKind kind);

  // Chooses the pair as the search for the data kind would: sets keep_row,
  // drop_row and merge_value; returns false when no cell lies within the
  // start value.
  bool choose(WorkingStorage& storage) const;

  // Brings the row bests up to date after merge_groups joined `keep` and
  // `drop` and the group count fell by one.
  void merged(const WorkingStorage& storage, int keep, int drop);

 private:
  bool better(float candidate, float best) const;
  void find_row_best(const WorkingStorage& storage, int row);

  DataKind kind_;
  float value_[capacity + 1];  // best value of row r over columns r + 1 to N
  int column_[capacity + 1];   // the last column holding it
};

}  // namespace cluster
