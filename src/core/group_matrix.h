#pragma once
// The proximities of the live groups, on the caller's cells, for a matrix
// finite off the diagonal.
//
// Groups stand at positions 0, 1, ...: thing t starts at position t - 1.
// A merge keeps both groups where they are; the absorbed group's position
// leaves use, and its column is marked a hole (NaN), which a search adds
// to the column's cells, so that a search along a row passes over them
// without a list of the live columns and a merge writes nothing into them.
// Once half of the positions are out of use, the live groups move
// together, in their order, onto a smaller table. The live positions taken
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
#include "core/thread_team.h"

namespace core {

template <class Value>
inline constexpr Value hole = std::numeric_limits<Value>::quiet_NaN();

// The team that shares the walks down the joined columns of a merge, and
// the shortest walk (in rows) worth handing to it; without a team every
// walk is made by the calling thread.
struct WalkSharing {
  ThreadTeam* team = nullptr;
  std::size_t shortest_walk = 0;
};

// The cells are of type `Value`: float or double.
template <class Value>
class GroupMatrix {
 public:
  // Things 1 to N of `matrix`, each a group of its own; the matrix's cells
  // become this table's working storage.
  GroupMatrix(BasicProximityMatrix<Value>& matrix, bool mirrored, WalkSharing sharing = {});
  // Things 1 to `count` of a symmetric matrix given by its cells above the
  // diagonal, row by row (count(count - 1)/2 of them): the table works in
  // those cells, packed as they are, and compacts them packed.
  GroupMatrix(std::span<Value> condensed, std::size_t count, WalkSharing sharing = {});

  std::size_t width() const { return width_; }
  std::size_t live_count() const { return live_count_; }
  bool is_live(std::size_t position) const { return label_[position] != 0; }
  std::int32_t label(std::size_t position) const { return label_[position]; }
  std::int32_t size(std::size_t position) const { return size_[position]; }
  const WalkSharing& sharing() const { return sharing_; }

  // Cell (row, column) above the diagonal: row < column < width.
  Value upper_cell(std::size_t row, std::size_t column) const { return cells_[origin(row) + column]; }
  // Cells (row, row + 1) to (row, width - 1), those of columns out of use
  // included, and the marks of their columns: 0 for a column in use, NaN
  // (a hole) for one out of use, whose cells hold what they held.
  const Value* cells_after(std::size_t row) const { return cells_ + (origin(row) + row + 1); }
  const Value* marks_after(std::size_t row) const { return marks_.data() + row + 1; }

  // Joins the group at `drop` into the group at `keep` (keep < drop): for
  // every live k, in increasing order, cell (k, keep) becomes the
  // size-weighted average of cells (k, keep) and (k, drop)
  // (WeightedAverage), and cell (keep, k) the same. joined[k] receives the new cell (k, keep) for every k < keep (a
  // hole where k is out of use). A long walk is shared by the team, each
  // member walking a band of rows: every cell is computed as alone.
  void merge(std::size_t keep, std::size_t drop, std::span<Value> joined);

  // Cell (row, column) as a merge reads it for the group at `column`: the
  // column's own cell in a table that keeps both triangles, else the one
  // above the diagonal (row != column).
  Value column_cell(std::size_t row, std::size_t column) const {
    if (mirrored_) return row < column ? upper_cell(row, column) : upper_cell(column, row);
    return cells_[origin(row) + column];
  }

  // Joins the groups at `drops` (increasing, each after `keep`) into the
  // group at `keep` at once, with the new cells given: cell (k, keep) and
  // cell (keep, k) become column[k] for every live k but those joined.
  // joined[k] receives column[k] for every k < keep (a hole where k is out
  // of use). For the group rule, whose joins of several groups average
  // over all their parts.
  void join(std::size_t keep, std::span<const std::size_t> drops, std::span<const Value> column,
            std::span<Value> joined);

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
  // Where cell (r, c) lies is origin(r) + c, for the cells a table of
  // `width` keeps of row r: all of them in a square, those after the
  // diagonal when packed. Unsigned, so that the origin of row 0 of a packed
  // table may lie one before the first cell.
  std::size_t origin(std::size_t r) const { return origin_in(r, width_); }
  std::size_t origin_in(std::size_t r, std::size_t width) const {
    return packed_ ? PackedRows{width}(r) : SquareRows{width}(r);
  }
  struct SquareRows {
    std::size_t width;
    std::size_t operator()(std::size_t r) const { return r * width; }
  };
  struct PackedRows {
    std::size_t width;
    std::size_t operator()(std::size_t r) const { return r * (width - 1) - r * (r + 1) / 2 - 1; }
  };
  Value& cell(std::size_t r, std::size_t c) { return cells_[origin(r) + c]; }
  Value* row(std::size_t r) { return cells_ + r * width_; }  // square tables only
  // `rows(r)` is origin(r), for the table's layout.
  template <class Rows>
  void merge_upper(const Rows& rows, std::size_t keep, std::size_t drop, std::span<Value> joined);
  void merge_both(std::size_t keep, std::size_t drop, std::span<Value> joined);
  // The dropped group leaves use; the kept one takes its size.
  void retire(std::size_t keep, std::size_t drop);
  // Runs walk(first, last) over the rows 0 to rows - 1 and along(first,
  // last) over the columns along_first to width - 1 (the kept row's cells
  // after the dropped column): in bands on the team when the walk is long
  // enough to pay.
  template <class Walk, class Along>
  void walk_rows(std::size_t rows, std::size_t along_first, const Walk& walk, const Along& along);

  Value* cells_;
  std::size_t width_;
  std::size_t live_count_;
  bool mirrored_;
  bool packed_;
  WalkSharing sharing_;
  std::vector<Value> marks_;         // by position: 0, or a hole once out of use
  std::vector<std::int32_t> label_;  // by position; 0 once out of use
  std::vector<std::int32_t> size_;
};

extern template class GroupMatrix<float>;
extern template class GroupMatrix<double>;

}  // namespace core
