#include "cluster/agglomeration.h"

#include <algorithm>
#include <optional>

#include "cluster/row_bests.h"

namespace cluster {

// The tests compare in double, as written: "best - cell is not greater than
// zero" takes a NaN cell and every cell equal to the best, so ties go to
// the last pair in scan order.
bool find_largest_similarity(WorkingStorage& s) {
  bool taken = false;
  s.merge_value = lowest_similarity;
  const int n = s.group_count;
  for (int r = 1; r <= n - 1; ++r) {
    for (int c = r + 1; c <= n; ++c) {
      if (!(static_cast<double>(s.merge_value) - static_cast<double>(s.proximity[r][c]) > 0.0)) {
        s.keep_row = r;
        s.drop_row = c;
        s.merge_value = s.proximity[r][c];
        taken = true;
      }
    }
  }
  return taken;
}

// "best - cell >= 0" is false for a NaN cell, which is so passed over.
bool find_smallest_dissimilarity(WorkingStorage& s) {
  bool taken = false;
  float best = highest_dissimilarity;
  const int n = s.group_count;
  for (int r = 1; r <= n - 1; ++r) {
    for (int c = r + 1; c <= n; ++c) {
      if (static_cast<double>(best) - static_cast<double>(s.proximity[r][c]) >= 0.0) {
        s.keep_row = r;
        s.drop_row = c;
        best = s.proximity[r][c];
        taken = true;
      }
    }
  }
  s.merge_value = best;
  return taken;
}

void merge_groups(WorkingStorage& s) {
  const int i = s.keep_row;
  const int j = s.drop_row;
  const int n = s.group_count;
  const double si = s.group_size[i];
  const double sj = s.group_size[j];
  // Column i becomes the size-weighted average of columns i and j, and row i
  // its mirror. Since i < j, every cell read here still holds its old value.
  for (int k = 1; k <= n; ++k) {
    const double average = (si * static_cast<double>(s.proximity[k][i]) +
                            sj * static_cast<double>(s.proximity[k][j])) /
                           (si + sj);
    s.proximity[k][i] = static_cast<float>(average);
    s.proximity[i][k] = s.proximity[k][i];
  }
  const std::int32_t joined_size = s.group_size[i] + s.group_size[j];
  if (j == n) {
    s.group_size[i] = joined_size;
    return;
  }
  // Delete column j, then row j: the cells behind them move up by one.
  for (int a = 1; a <= n; ++a) {
    std::copy(&s.proximity[a][j + 1], &s.proximity[a][n + 1], &s.proximity[a][j]);
  }
  for (int a = j; a <= n - 1; ++a) {
    std::copy(&s.proximity[a + 1][1], &s.proximity[a + 1][n + 1], &s.proximity[a][1]);
  }
  s.group_size[i] = joined_size;
  for (int a = j; a <= n - 1; ++a) s.group_size[a] = s.group_size[a + 1];
}

void set_up_groups(WorkingStorage& s) {
  for (int r = 1; r <= s.group_count; ++r) {
    s.group_label[r] = r;
    s.group_size[r] = 1;
  }
}

namespace {

bool search(WorkingStorage& s, DataKind kind, const std::optional<RowBests>& row_bests) {
  if (row_bests) return row_bests->choose(s);
  return kind == DataKind::dissimilarity ? find_smallest_dissimilarity(s) : find_largest_similarity(s);
}

}  // namespace

std::int32_t run_merge_loop(WorkingStorage& s, DataKind kind, MergeSink& sink) {
  const std::int32_t merge_total = s.group_count - 1;
  std::int32_t merge_number = 0;
  // A finite matrix is searched through its row bests; NaNs and infinities
  // take the full scans, whose tests give them their own meaning.
  std::optional<RowBests> row_bests;
  if (RowBests::applies(s)) row_bests.emplace(s, kind);
  do {
    ++merge_number;
    if (!search(s, kind, row_bests)) return merge_number;
    merge_groups(s);
    sink.merged(MergeStep{s.group_label[s.keep_row], s.group_label[s.drop_row],
                          s.group_size[s.keep_row], merge_number, s.merge_value});
    // The absorbed group's label leaves the table; the rows below move up.
    for (int r = s.drop_row; r <= s.group_count - 1; ++r) s.group_label[r] = s.group_label[r + 1];
    --s.group_count;
    if (row_bests) row_bests->merged(s, s.keep_row, s.drop_row);
  } while (merge_number < merge_total);
  return 0;
}

}  // namespace cluster
