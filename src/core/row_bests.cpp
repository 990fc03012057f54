#include "core/row_bests.h"

#include <limits>

namespace core {

RowBests::RowBests(const ProximityMatrix& matrix, const LiveGroups& groups, DataKind kind, Limits limits)
    : kind_(kind), value_(matrix.count() + 1), column_(matrix.count() + 1, 0), groups_(&groups) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  if (kind == DataKind::dissimilarity) {
    start_ = limits == Limits::legacy ? highest_dissimilarity : infinity;
  } else {
    start_ = limits == Limits::legacy ? lowest_similarity : -infinity;
  }
  for (std::size_t p = 0; p < groups.count(); ++p) find_row_best(matrix, groups, p);
}

// Strictly better; an equal value later in the scan wins by the callers'
// own tie rule.
bool RowBests::better(float candidate, float best) const {
  return kind_ == DataKind::dissimilarity ? candidate < best : candidate > best;
}

// The best of the live row at `position` among the live rows.
void RowBests::find_row_best(const ProximityMatrix& matrix, const LiveGroups& groups, std::size_t position) {
  const std::vector<std::int32_t>& rows = groups.rows();
  const auto r = static_cast<std::size_t>(rows[position]);
  column_[r] = 0;
  if (position + 1 >= rows.size()) return;
  const std::span<const float> row = matrix.row(r);
  auto column = static_cast<std::size_t>(rows[position + 1]);
  float best = row[column - 1];
  for (std::size_t b = position + 2; b < rows.size(); ++b) {
    const auto c = static_cast<std::size_t>(rows[b]);
    if (!better(best, row[c - 1])) {
      best = row[c - 1];
      column = c;
    }
  }
  value_[r] = best;
  column_[r] = column;
}

std::optional<ChosenPair> RowBests::choose() const {
  // The start value takes part as a found value: a cell equal to it counts.
  float best = start_;
  std::optional<ChosenPair> chosen;
  for (const std::int32_t live : groups_->rows()) {
    const auto r = static_cast<std::size_t>(live);
    if (column_[r] != 0 && !better(best, value_[r])) {
      best = value_[r];
      chosen = ChosenPair{r, column_[r], best};
    }
  }
  return chosen;
}

void RowBests::merged(const ProximityMatrix& matrix, const LiveGroups& groups, std::size_t keep,
                      std::size_t drop) {
  const std::vector<std::int32_t>& rows = groups.rows();
  for (std::size_t p = 0; p < rows.size(); ++p) {
    const auto r = static_cast<std::size_t>(rows[p]);
    if (r > drop) break;  // rows after the dropped one see neither column
    const std::size_t column = column_[r];
    if (r == keep || column == keep || column == drop) {
      find_row_best(matrix, groups, p);
      continue;
    }
    // Rows above the kept one see its new column; the rest only lose the
    // dropped column, which held none of their bests.
    if (r < keep) {
      const float joined = matrix.at(r, keep);
      if (better(joined, value_[r]) || (joined == value_[r] && keep > column)) {
        value_[r] = joined;
        column_[r] = keep;
      }
    }
  }
}

}  // namespace core
