#pragma once
// Where the NaN cells lie among the live cells above the diagonal, for the
// legacy rules on similarities: the scan takes every NaN it meets and then
// the cell after it, whatever that holds, so the last NaN in scan order
// decides where the search really starts. Holes are NaN too, but they lie
// in columns out of use, which the scan does not read.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/group_matrix.h"

namespace core {

struct CellPlace {
  std::size_t row;  // row < column, positions of the group matrix
  std::size_t column;
};

template <class Value>
class NanCells {
 public:
  explicit NanCells(const GroupMatrix<Value>& groups);

  // The last NaN cell in scan order; none when no live cell is NaN.
  std::optional<CellPlace> last() const;

  // After GroupMatrix::merge(keep, drop, joined): a row looks at its cells
  // again only where its last NaN was in a column the merge changed.
  void merged(const GroupMatrix<Value>& groups, std::size_t keep, std::size_t drop, std::span<const Value> joined);

  // After GroupMatrix::compact made `moves`.
  void compacted(const typename GroupMatrix<Value>::Moves& moves);

 private:
  static constexpr std::int64_t none = -1;
  void find_last(const GroupMatrix<Value>& groups, std::size_t row);

  // By position: the column of the row's last NaN cell, or none.
  std::vector<std::int64_t> last_column_;
};

extern template class NanCells<float>;
extern template class NanCells<double>;

}  // namespace core
