#pragma once
// The proximities of the live groups, on the caller's cells, for a matrix
// finite off the diagonal.
//
// Groups stand at positions 0, 1, ...: thing t starts at position t - 1.
// A merge keeps both groups where they are; the absorbed group's position
// leaves use, and its cells in the rows before it become holes (NaN), so
// that a search along a row passes over them without a list of the live
// columns. Once half of the positions are out of use, the live groups move
// together, in their order, onto a smaller square. The live positions taken
// in increasing order are thus always the rows of a table that deletes the
// absorbed row and column at every merge: "the last pair in scan order"
// means the same, and every value is computed from the same cells.
//
// When the matrix is symmetric bit for bit its lower triangle always
// mirrors the upper one (a merge sets a group's row equal to its column),
// so only the upper triangle is read and written. Otherwise both triangles
// are kept, as a table that moves rows and columns keeps them: the
// searches read the upper one, a merge averages whole columns and sets the
// row equal to the new column.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/proximity_matrix.h"

namespace core {

template <class Value>
inline constexpr Value hole = std::numeric_limits<Value>::quiet_NaN();

// The cells are of type `Value`: float or double.
template <class Value>
class GroupMatrix {
 public:
  // Things 1 to N of `matrix`, each a group of its own; the matrix's cells
  // become this table's working storage.
  GroupMatrix(BasicProximityMatrix<Value>& matrix, bool mirrored);

  std::size_t width() const { return width_; }
  std::size_t live_count() const { return live_count_; }
  bool is_live(std::size_t position) const { return label_[position] != 0; }
  std::int32_t label(std::size_t position) const { return label_[position]; }
  std::int32_t size(std::size_t position) const { return size_[position]; }

  // Cell (row, column) above the diagonal: row < column < width.
  Value upper_cell(std::size_t row, std::size_t column) const { return cells_[row * stride_ + column]; }
  // Cells (row, row + 1) to (row, width - 1), holes included.
  const Value* cells_after(std::size_t row) const { return cells_ + row * stride_ + row + 1; }

  // Joins the group at `drop` into the group at `keep` (keep < drop): for
  // every live k, in increasing order, cell (k, keep) becomes the
  // size-weighted average of cells (k, keep) and (k, drop) (WeightedAverage),
  // and cell (keep, k) the same. joined[k] receives the new cell (k, keep)
  // for every k < keep (a hole where k is out of use).
  void merge(std::size_t keep, std::size_t drop, std::span<Value> joined);

  // Whether so many positions are out of use that compact() pays.
  bool worth_compacting() const { return width_ >= 32 && 2 * live_count_ <= width_; }

  // Where compact() moved the groups: live[q] is the old position of the
  // group now at q; new_position[p] the new position of the group that
  // was at p, for the live ones.
  struct Moves {
    std::vector<std::size_t> live;
    std::vector<std::size_t> new_position;
  };
  // Moves the live groups to positions 0 to live_count() - 1, in their
  // order.
  void compact(Moves& moves);

 private:
  Value* row(std::size_t r) { return cells_ + r * stride_; }
  void merge_upper(std::size_t keep, std::size_t drop, std::span<Value> joined);
  void merge_both(std::size_t keep, std::size_t drop, std::span<Value> joined);

  Value* cells_;
  std::size_t stride_;
  std::size_t width_;
  std::size_t live_count_;
  bool mirrored_;
  std::vector<std::int32_t> label_;  // by position; 0 once out of use
  std::vector<std::int32_t> size_;
};

extern template class GroupMatrix<float>;
extern template class GroupMatrix<double>;

}  // namespace core
