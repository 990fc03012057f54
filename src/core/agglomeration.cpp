/*
 * Keeps track of which matrix rows are live, finds the closest pair among them and merges it. Both
 * searches share one scan and differ only in start value and test. A merge overwrites the kept row
 * and column in place and takes the dropped row off the live list, so later scans pass over it
 * without any cells being moved.
 */
#include "core/agglomeration.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/weighted_average.h"

namespace core {

LiveGroups::LiveGroups(std::size_t count) : rows_(count), sizes_(count + 1, 1) {
  std::iota(rows_.begin(), rows_.end(), 1);
  sizes_[0] = 0;
}

void LiveGroups::join(std::size_t keep, std::size_t drop) {
  sizes_[keep] += sizes_[drop];
  // The binary search relies on rows_ staying sorted and on drop being live; for an absent row it
  // would point at another entry or the end. With rows 1, 2, 3, 4, joining 3 into 1 leaves 1, 2, 4
  // and gives row 1 size 2.
  rows_.erase(std::lower_bound(rows_.begin(), rows_.end(), static_cast<std::int32_t>(drop)));
}

namespace {

// The scan of both searches: the cells above the diagonal of the live rows,
// row by row, each row from left to right; `takes(best, cell)` is the
// search's test, written in double.
template <class Value, class Test>
std::optional<ChosenPair> scan_live_cells(const BasicProximityMatrix<Value>& matrix, const LiveGroups& groups,
                                          Value best, Test takes) {
  std::optional<ChosenPair> chosen;
  const std::vector<std::int32_t>& rows = groups.rows();
  // Live rows 1, 3, 4 give the pairs (1, 3), (1, 4), (3, 4). Adding 1 to a, not subtracting it
  // from the size, keeps the bound from wrapping on an empty list.
  for (std::size_t a = 0; a + 1 < rows.size(); ++a) {
    const std::span<const Value> row = matrix.row(static_cast<std::size_t>(rows[a]));
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      const Value cell = row[static_cast<std::size_t>(rows[b]) - 1];
      if (takes(static_cast<double>(best), static_cast<double>(cell))) {
        best = cell;
        chosen = ChosenPair{static_cast<std::size_t>(rows[a]), static_cast<std::size_t>(rows[b]), cell};
      }
    }
  }
  return chosen;
}

}  // namespace

template <class Value>
std::optional<ChosenPair> find_largest_similarity(const BasicProximityMatrix<Value>& matrix, const LiveGroups& groups,
                                                  Limits limits) {
  // The negation matters: when the difference is NaN, as for a cell of minus infinity against a
  // start of minus infinity, the cell is taken.
  return scan_live_cells(matrix, groups, start_of_search<Value>(DataKind::similarity, limits),
                         [](double best, double cell) { return !(best - cell > 0.0); });
}

template <class Value>
std::optional<ChosenPair> find_smallest_dissimilarity(const BasicProximityMatrix<Value>& matrix,
                                                      const LiveGroups& groups, Limits limits) {
  // From the legacy start of 1000000, cells 7, 5, 5 are each taken in turn, and the second 5 is
  // the pair returned.
  return scan_live_cells(matrix, groups, start_of_search<Value>(DataKind::dissimilarity, limits),
                         [](double best, double cell) { return best - cell >= 0.0; });
}

template <class Value>
std::optional<ChosenPair> find_closest_pair(const BasicProximityMatrix<Value>& matrix, const LiveGroups& groups,
                                            DataKind kind, Limits limits) {
  return kind == DataKind::dissimilarity ? find_smallest_dissimilarity(matrix, groups, limits)
                                         : find_largest_similarity(matrix, groups, limits);
}

template <class Value>
void merge_groups(BasicProximityMatrix<Value>& matrix, LiveGroups& groups, std::size_t keep, std::size_t drop) {
  // The sizes must be read before join adds them up. With sizes 2 and 1, cells 4 and 10 average to
  // (2 * 4 + 1 * 10) / 3 = 6.
  const WeightedAverage<Value> average(groups.size_of(keep), groups.size_of(drop));
  // Since keep < drop, every cell read here still holds its old value when
  // it is read: the new column is the average of the two old ones.
  for (const std::int32_t live : groups.rows()) {
    const auto k = static_cast<std::size_t>(live);
    if (k == drop) continue;  // its cells leave use
    // When k is keep this also changes the diagonal cell, which no search reads.
    matrix.at(k, keep) = average(matrix.at(k, keep), matrix.at(k, drop));
    matrix.at(keep, k) = matrix.at(k, keep);
  }
  // Joining inside the loop would erase from the very list being walked.
  groups.join(keep, drop);
}

// The template bodies stand in a source file, so a further cell type must be instantiated here or
// its callers will not link.
#define UPGMA_AGGLOMERATION_FOR(Value)                                                                          \
  template std::optional<ChosenPair> find_largest_similarity(const BasicProximityMatrix<Value>&, const LiveGroups&, \
                                                             Limits);                                           \
  template std::optional<ChosenPair> find_smallest_dissimilarity(const BasicProximityMatrix<Value>&,              \
                                                                 const LiveGroups&, Limits);                    \
  template std::optional<ChosenPair> find_closest_pair(const BasicProximityMatrix<Value>&, const LiveGroups&,     \
                                                       DataKind, Limits);                                       \
  template void merge_groups(BasicProximityMatrix<Value>&, LiveGroups&, std::size_t, std::size_t);
UPGMA_AGGLOMERATION_FOR(float)
UPGMA_AGGLOMERATION_FOR(double)
#undef UPGMA_AGGLOMERATION_FOR

}  // namespace core
