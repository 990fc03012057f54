#include "core/merge_loop.h"

#include <optional>

#include "core/row_bests.h"

namespace core {

MergeRun run_merge_loop(ProximityMatrix& matrix, DataKind kind, Limits limits) {
  MergeRun run;
  const std::size_t n = matrix.count();
  if (n < 2) return run;
  run.steps.reserve(n - 1);
  LiveGroups groups(n);
  // A finite matrix is searched through its row bests; NaNs and infinities
  // take the full scans, whose tests give them their own meaning.
  std::optional<RowBests> row_bests;
  if (!first_non_finite_cell(matrix)) row_bests.emplace(matrix, groups, kind, limits);
  for (std::int32_t merge_number = 1; static_cast<std::size_t>(merge_number) <= n - 1; ++merge_number) {
    const std::optional<ChosenPair> pair =
        row_bests ? row_bests->choose() : find_closest_pair(matrix, groups, kind, limits);
    if (!pair) {
      run.stuck_merge = merge_number;
      return run;
    }
    merge_groups(matrix, groups, pair->keep_row, pair->drop_row);
    run.steps.push_back(MergeStep{static_cast<std::int32_t>(pair->keep_row), static_cast<std::int32_t>(pair->drop_row),
                                  groups.size_of(pair->keep_row), merge_number, pair->merge_value});
    if (row_bests) row_bests->merged(matrix, groups, pair->keep_row, pair->drop_row);
  }
  return run;
}

}  // namespace core
