#pragma once
// Group-average agglomeration: the two searches for the closest pair and
// the merge of a pair, on a proximity matrix whose groups stay in place.
//
// A group keeps the row (and column) of its label, the smallest thing in
// it, for as long as it lives; an absorbed group's row and column leave
// use. The live rows, taken in increasing order, are exactly the rows that
// a table which deletes the absorbed row and column at every merge would
// hold, in the same order: so "the last pair in scan order" means the same,
// and every value is computed from the same cells.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/data_kind.h"
#include "core/proximity_matrix.h"

namespace core {

// Where the searches start. With the legacy limits a similarity below
// -10000 or a dissimilarity above 1000000 is never joined, and a value
// equal to the limit counts as found; without limits every value can be.
enum class Limits { none, legacy };
inline constexpr float lowest_similarity = -10000.0f;
inline constexpr float highest_dissimilarity = 1000000.0f;

// The best value a search starts from: the limit (legacy) or the far
// infinity (none), in the precision of the cells.
template <class Value>
Value start_of_search(DataKind kind, Limits limits) {
  constexpr Value infinity = std::numeric_limits<Value>::infinity();
  if (kind == DataKind::dissimilarity) return limits == Limits::legacy ? highest_dissimilarity : infinity;
  return limits == Limits::legacy ? lowest_similarity : -infinity;
}

// The live groups: their rows in increasing order, and their sizes.
class LiveGroups {
 public:
  // Things 1 to `count`, each a group of its own.
  explicit LiveGroups(std::size_t count);

  const std::vector<std::int32_t>& rows() const { return rows_; }
  std::size_t count() const { return rows_.size(); }
  std::int32_t size_of(std::size_t row) const { return sizes_[row]; }

  // The group of `drop` joins the group of `keep`.
  void join(std::size_t keep, std::size_t drop);

 private:
  std::vector<std::int32_t> rows_;
  std::vector<std::int32_t> sizes_;  // by row; entry 0 unused
};

struct ChosenPair {
  std::size_t keep_row;  // keep_row < drop_row
  std::size_t drop_row;
  double merge_value;  // the cell as stored, in its precision
};

// Each search scans the cells above the diagonal of the live rows, row by
// row, each row from left to right, comparing in double as the tests are
// written: a similarity cell is taken when "best - cell" is not greater
// than zero, a dissimilarity cell when "best - cell" is at least zero. So
// among equal values the last pair in scan order wins, a NaN similarity is
// taken (and with it every later cell), a NaN dissimilarity never is. The
// best starts at the limit (legacy) or at the far infinity (none); none
// when no cell is taken.
template <class Value>
std::optional<ChosenPair> find_largest_similarity(const BasicProximityMatrix<Value>& matrix, const LiveGroups& groups,
                                                  Limits limits);
template <class Value>
std::optional<ChosenPair> find_smallest_dissimilarity(const BasicProximityMatrix<Value>& matrix,
                                                      const LiveGroups& groups, Limits limits);
template <class Value>
std::optional<ChosenPair> find_closest_pair(const BasicProximityMatrix<Value>& matrix, const LiveGroups& groups,
                                            DataKind kind, Limits limits);

// Joins the group of `drop` into the group of `keep` (keep < drop): for
// every live row k, in increasing order, cell (k, keep) becomes the
// size-weighted average of cells (k, keep) and (k, drop), evaluated in
// double and stored once in the precision of the cells (WeightedAverage),
// and cell (keep, k) its mirror. Row and column `drop` leave use.
template <class Value>
void merge_groups(BasicProximityMatrix<Value>& matrix, LiveGroups& groups, std::size_t keep, std::size_t drop);

}  // namespace core
