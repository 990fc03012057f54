#include "cluster/row_bests.h"

#include <cmath>

namespace cluster {

bool RowBests::applies(const WorkingStorage& s) {
  for (int r = 1; r <= s.group_count; ++r) {
    for (int c = 1; c <= s.group_count; ++c) {
      if (r != c && !std::isfinite(s.proximity[r][c])) return false;
    }
  }
  return true;
}

RowBests::RowBests(const WorkingStorage& s, DataKind kind) : kind_(kind) {
  for (int r = 1; r <= s.group_count - 1; ++r) find_row_best(s, r);
}

// Strictly better; an equal value later in the scan wins by the callers'
// own tie rule.
bool RowBests::better(float candidate, float best) const {
  return kind_ == DataKind::dissimilarity ? candidate < best : candidate > best;
}

void RowBests::find_row_best(const WorkingStorage& s, int r) {
  const float* row = s.proximity[r];
  float best = row[r + 1];
  int column = r + 1;
  for (int c = r + 2; c <= s.group_count; ++c) {
    if (!better(best, row[c])) {
      best = row[c];
      column = c;
    }
  }
  value_[r] = best;
  column_[r] = column;
}

bool RowBests::choose(WorkingStorage& s) const {
  // The start value takes part as a found value: a cell equal to it counts.
  float best = kind_ == DataKind::dissimilarity ? highest_dissimilarity : lowest_similarity;
  int row = 0;
  for (int r = 1; r <= s.group_count - 1; ++r) {
    if (!better(best, value_[r])) {
      best = value_[r];
      row = r;
    }
  }
  if (row == 0) return false;
  s.keep_row = row;
  s.drop_row = column_[row];
  s.merge_value = best;
  return true;
}

void RowBests::merged(const WorkingStorage& s, int keep, int drop) {
  const int n = s.group_count;  // after the merge
  const int old_n = n + 1;
  // Old row r becomes row r (above the dropped row) or r - 1 (below it);
  // rows only move up, so walking down never overwrites a row still to read.
  for (int r = 1; r <= old_n - 1; ++r) {
    if (r == drop) continue;
    const int row = r < drop ? r : r - 1;
    if (row >= n) continue;  // the last row has no cell above the diagonal
    const int column = column_[r];
    if (r == keep || column == keep || column == drop) {
      find_row_best(s, row);
      continue;
    }
    float best = value_[r];
    int moved = column > drop ? column - 1 : column;
    // Rows above the kept one see its new column; the rest only lose the
    // dropped column.
    if (r < keep) {
      const float joined = s.proximity[row][keep];
      if (better(joined, best) || (joined == best && keep > moved)) {
        best = joined;
        moved = keep;
      }
    }
    value_[row] = best;
    column_[row] = moved;
  }
}

}  // namespace cluster
