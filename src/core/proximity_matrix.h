#pragma once
// The proximity matrix of N things: N x N cells, square and full, so that
// a matrix that is not symmetric keeps its meaning. Rows and columns are
// counted from 1, as things are; the cells lie row by row. The cells are
// single-precision numbers, as upgma stores them (ProximityMatrix), or
// doubles, as SciPy and R store them (DoubleProximityMatrix).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace core {

template <class Value>
class BasicProximityMatrix {
 public:
  using value_type = Value;

  BasicProximityMatrix() = default;
  // Every cell 0, as the cells that an input leaves without a value.
  // Both throw std::bad_array_new_length, before allocating, for a count
  // whose N x N cells no memory can address.
  explicit BasicProximityMatrix(std::size_t count);
  // Cells left unset, for a caller that writes every one of them: a large
  // matrix then costs no pass over its memory before it is filled.
  static BasicProximityMatrix for_overwrite(std::size_t count);

  BasicProximityMatrix(const BasicProximityMatrix& other);
  BasicProximityMatrix& operator=(const BasicProximityMatrix& other);
  BasicProximityMatrix(BasicProximityMatrix&&) noexcept = default;
  BasicProximityMatrix& operator=(BasicProximityMatrix&&) noexcept = default;

  std::size_t count() const { return count_; }
  Value at(std::size_t row, std::size_t column) const { return cells_[index(row, column)]; }
  Value& at(std::size_t row, std::size_t column) { return cells_[index(row, column)]; }

  // Cells (row, 1) to (row, N).
  std::span<Value> row(std::size_t row) { return {cells_.get() + index(row, 1), count_}; }
  std::span<const Value> row(std::size_t row) const { return {cells_.get() + index(row, 1), count_}; }

 private:
  std::size_t index(std::size_t row, std::size_t column) const { return (row - 1) * count_ + (column - 1); }

  std::size_t count_ = 0;
  std::unique_ptr<Value[]> cells_;
};

using ProximityMatrix = BasicProximityMatrix<float>;
using DoubleProximityMatrix = BasicProximityMatrix<double>;
extern template class BasicProximityMatrix<float>;
extern template class BasicProximityMatrix<double>;

// The place, from 0, of cell (row, row + 1) among the cells above the
// diagonal of a symmetric matrix of `count` things, row by row (1-2, 1-3,
// ..., 1-N, 2-3, ...), as a condensed vector holds them: the cells of the
// rows above it come first.
inline std::size_t condensed_row_start(std::size_t row, std::size_t count) {
  const std::size_t above = row - 1;
  return above * count - above * (above + 1) / 2;
}

struct Cell {
  std::size_t row;
  std::size_t column;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The first cell off the diagonal, row by row, that holds a NaN or an
// infinity; none when every such cell is finite.
template <class Value>
std::optional<Cell> first_non_finite_cell(const BasicProximityMatrix<Value>& matrix);

// What the merge loop needs to know of the cells off the diagonal: whether
// every cell (r, c) holds the same bits as (c, r), and whether none is a
// NaN or an infinity. The members of `team` share the work (none: the
// calling thread does it).
struct OffDiagonal {
  bool symmetric_bit_for_bit;
  bool finite;
};
class ThreadTeam;
template <class Value>
OffDiagonal inspect_off_diagonal(const BasicProximityMatrix<Value>& matrix, ThreadTeam* team = nullptr);

}  // namespace core
