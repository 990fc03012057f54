#include "core/agglomeration.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "core/weighted_average.h"

namespace core {

float start_of_search(DataKind kind, Limits limits) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  if (kind == DataKind::dissimilarity) return limits == Limits::legacy ? highest_dissimilarity : infinity;
  return limits == Limits::legacy ? lowest_similarity : -infinity;
}

LiveGroups::LiveGroups(std::size_t count) : rows_(count), sizes_(count + 1, 1) {
  std::iota(rows_.begin(), rows_.end(), 1);
  sizes_[0] = 0;
}

void LiveGroups::join(std::size_t keep, std::size_t drop) {
  sizes_[keep] += sizes_[drop];
  rows_.erase(std::lower_bound(rows_.begin(), rows_.end(), static_cast<std::int32_t>(drop)));
}

namespace {

// The scan of both searches: the cells above the diagonal of the live rows,
// row by row, each row from left to right; `takes(best, cell)` is the
// search's test, written in double.
template <class Test>
std::optional<ChosenPair> scan_live_cells(const ProximityMatrix& matrix, const LiveGroups& groups, float best,
                                          Test takes) {
  std::optional<ChosenPair> chosen;
  const std::vector<std::int32_t>& rows = groups.rows();
  for (std::size_t a = 0; a + 1 < rows.size(); ++a) {
    const std::span<const float> row = matrix.row(static_cast<std::size_t>(rows[a]));
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      const float cell = row[static_cast<std::size_t>(rows[b]) - 1];
      if (takes(static_cast<double>(best), static_cast<double>(cell))) {
        best = cell;
        chosen = ChosenPair{static_cast<std::size_t>(rows[a]), static_cast<std::size_t>(rows[b]), cell};
      }
    }
  }
  return chosen;
}

}  // namespace

std::optional<ChosenPair> find_largest_similarity(const ProximityMatrix& matrix, const LiveGroups& groups,
                                                  Limits limits) {
  return scan_live_cells(matrix, groups, start_of_search(DataKind::similarity, limits),
                         [](double best, double cell) { return !(best - cell > 0.0); });
}

std::optional<ChosenPair> find_smallest_dissimilarity(const ProximityMatrix& matrix, const LiveGroups& groups,
                                                      Limits limits) {
  return scan_live_cells(matrix, groups, start_of_search(DataKind::dissimilarity, limits),
                         [](double best, double cell) { return best - cell >= 0.0; });
}

std::optional<ChosenPair> find_closest_pair(const ProximityMatrix& matrix, const LiveGroups& groups,
                                            DataKind kind, Limits limits) {
  return kind == DataKind::dissimilarity ? find_smallest_dissimilarity(matrix, groups, limits)
                                         : find_largest_similarity(matrix, groups, limits);
}

void merge_groups(ProximityMatrix& matrix, LiveGroups& groups, std::size_t keep, std::size_t drop) {
  const WeightedAverage average(groups.size_of(keep), groups.size_of(drop));
  // Since keep < drop, every cell read here still holds its old value when
  // it is read: the new column is the average of the two old ones.
  for (const std::int32_t live : groups.rows()) {
    const auto k = static_cast<std::size_t>(live);
    if (k == drop) continue;  // its cells leave use
    matrix.at(k, keep) = average(matrix.at(k, keep), matrix.at(k, drop));
    matrix.at(keep, k) = matrix.at(k, keep);
  }
  groups.join(keep, drop);
}

}  // namespace core
