#include "core/proximity_matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/row_bands.h"

namespace core {
namespace {

// The bits of a cell, and those of its exponent: all set in a NaN or an
// infinity.
template <class Value>
struct CellBits;
template <>
struct CellBits<float> {
  using Word = std::uint32_t;
  static constexpr Word exponent = 0x7f800000u;
};
template <>
struct CellBits<double> {
  using Word = std::uint64_t;
  static constexpr Word exponent = 0x7ff0000000000000u;
};

// Whether any of cells[0, count) is a NaN or an infinity (all exponent
// bits set); without a branch per cell, so that the test runs on vectors.
template <class Value>
bool holds_non_finite(const Value* cells, std::size_t count) {
  using Word = typename CellBits<Value>::Word;
  constexpr Word exponent_bits = CellBits<Value>::exponent;
  Word found = 0;
  for (std::size_t c = 0; c < count; ++c) {
    found |= static_cast<Word>((std::bit_cast<Word>(cells[c]) & exponent_bits) == exponent_bits);
  }
  return found != 0;
}

// count x count, refused before anything is allocated when the product
// cannot be held: unchecked, 2^32 things would wrap to no cells at all.
// Up to this count the product holds, and new[] itself refuses a size in
// bytes that does not.
constexpr std::size_t largest_count = std::size_t{1} << (std::numeric_limits<std::size_t>::digits / 2 - 1);

std::size_t cells_of(std::size_t count) {
  if (count > largest_count) throw std::bad_array_new_length();
  return count * count;
}

}  // namespace

template <class Value>
BasicProximityMatrix<Value>::BasicProximityMatrix(std::size_t count)
    : count_(count), cells_(std::make_unique<Value[]>(cells_of(count))) {}

template <class Value>
BasicProximityMatrix<Value> BasicProximityMatrix<Value>::for_overwrite(std::size_t count) {
  BasicProximityMatrix matrix;
  matrix.cells_ = std::make_unique_for_overwrite<Value[]>(cells_of(count));
  matrix.count_ = count;
  return matrix;
}

template <class Value>
BasicProximityMatrix<Value>::BasicProximityMatrix(const BasicProximityMatrix& other)
    : count_(other.count_), cells_(std::make_unique_for_overwrite<Value[]>(other.count_ * other.count_)) {
  std::copy_n(other.cells_.get(), count_ * count_, cells_.get());
}

template <class Value>
BasicProximityMatrix<Value>& BasicProximityMatrix<Value>::operator=(const BasicProximityMatrix& other) {
  if (this != &other) *this = BasicProximityMatrix(other);
  return *this;
}

template class BasicProximityMatrix<float>;
template class BasicProximityMatrix<double>;

template <class Value>
std::optional<Cell> first_non_finite_cell(const BasicProximityMatrix<Value>& matrix) {
  const std::size_t n = matrix.count();
  for (std::size_t r = 1; r <= n; ++r) {
    const Value* const row = matrix.row(r).data();
    if (!holds_non_finite(row, r - 1) && !holds_non_finite(row + r, n - r)) continue;
    for (std::size_t c = 1; c <= n; ++c) {
      if (c != r && !std::isfinite(row[c - 1])) return Cell{r, c};
    }
  }
  return std::nullopt;
}

namespace {

constexpr std::size_t tile = 32;

// 16 bytes of cells as their bits (four floats or two doubles).
template <class Value>
struct BitLanes;
template <>
struct BitLanes<float> {
  using type = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct BitLanes<double> {
  using type = std::uint64_t __attribute__((vector_size(16)));
};
template <class Value>
using WordLanes = typename BitLanes<Value>::type;

template <class Value>
WordLanes<Value> load_bits(const Value* cells) {
  WordLanes<Value> lanes;
  std::memcpy(&lanes, cells, sizeof lanes);
  return lanes;
}

// Turns a square of lanes x lanes cells over its diagonal: rows[i] lane j
// becomes rows[j] lane i.
inline void turn_over(WordLanes<float> (&rows)[4]) {
  using Lanes = WordLanes<float>;
  const Lanes low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
  const Lanes high01 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
  const Lanes low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
  const Lanes high23 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
  rows[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
  rows[1] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
  rows[2] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
  rows[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}
inline void turn_over(WordLanes<double> (&rows)[2]) {
  using Lanes = WordLanes<double>;
  const Lanes first = __builtin_shufflevector(rows[0], rows[1], 0, 2);
  rows[1] = __builtin_shufflevector(rows[0], rows[1], 1, 3);
  rows[0] = first;
}

// The bits in which a full tile (tile x tile cells from row r0, column c0)
// differs from its mirror, ORed together, and in `exponents_full` all ones
// in a lane where a cell of the tile is a NaN or an infinity: a square of
// lanes x lanes cells at a time, its mirror turned over in registers.
template <class Value>
WordLanes<Value> compare_full_tile(const Value* cells, std::size_t n, std::size_t r0, std::size_t c0,
                                   WordLanes<Value>& exponents_full) {
  using Lanes = WordLanes<Value>;
  constexpr std::size_t lanes = 16 / sizeof(Value);
  Lanes exponent_bits;
  for (std::size_t l = 0; l < lanes; ++l) exponent_bits[l] = CellBits<Value>::exponent;
  Lanes differ{};
  for (std::size_t i = 0; i < tile; i += lanes) {
    for (std::size_t j = 0; j < tile; j += lanes) {
      Lanes mirror[lanes];
      for (std::size_t l = 0; l < lanes; ++l) mirror[l] = load_bits(cells + (c0 + j + l) * n + r0 + i);
      turn_over(mirror);
      for (std::size_t l = 0; l < lanes; ++l) {
        const Lanes above = load_bits(cells + (r0 + i + l) * n + c0 + j);
        differ |= above ^ mirror[l];
        exponents_full |= (above & exponent_bits) == exponent_bits;
      }
    }
  }
  return differ;
}

// Compares the tiles of the tile rows [first, last) with their mirrors:
// the tile below the diagonal is turned over, so that both sides of the
// comparison are read along rows. A tile on the diagonal is compared whole:
// its cells below the diagonal repeat the comparisons above it, and a
// diagonal cell equals itself. Notes in differs[t] whether tile row t has
// a cell whose mirror holds other bits (and stops there), and in
// non_finite[t] whether one of the cells it read above the diagonal (or on
// it) is a NaN or an infinity.
template <class Value>
void compare_tile_rows(const BasicProximityMatrix<Value>& matrix, std::size_t first, std::size_t last, char* differs,
                       char* non_finite) {
  using Word = typename CellBits<Value>::Word;
  constexpr Word exponent_bits = CellBits<Value>::exponent;
  const std::size_t n = matrix.count();
  const Value* const cells = matrix.row(1).data();
  Word turned[tile][tile];
  for (std::size_t t = first; t < last; ++t) {
    const std::size_t r0 = t * tile;
    const std::size_t rows = std::min(tile, n - r0);
    Word exponents_full = 0;
    WordLanes<Value> lanes_full{};
    for (std::size_t c0 = r0; c0 < n; c0 += tile) {
      const std::size_t columns = std::min(tile, n - c0);
      Word differ = 0;
      if (rows == tile && columns == tile) {
        const WordLanes<Value> lanes_differ = compare_full_tile(cells, n, r0, c0, lanes_full);
        for (std::size_t l = 0; l < 16 / sizeof(Value); ++l) differ |= lanes_differ[l];
      } else {
        for (std::size_t j = 0; j < columns; ++j) {
          const Value* const below = cells + (c0 + j) * n + r0;
          for (std::size_t i = 0; i < rows; ++i) turned[i][j] = std::bit_cast<Word>(below[i]);
        }
        for (std::size_t i = 0; i < rows; ++i) {
          const Value* const above = cells + (r0 + i) * n + c0;
          for (std::size_t j = 0; j < columns; ++j) {
            const auto bits = std::bit_cast<Word>(above[j]);
            differ |= bits ^ turned[i][j];
            exponents_full |= static_cast<Word>((bits & exponent_bits) == exponent_bits);
          }
        }
      }
      if (differ != 0) {
        differs[t] = true;
        return;
      }
    }
    for (std::size_t l = 0; l < 16 / sizeof(Value); ++l) exponents_full |= lanes_full[l];
    non_finite[t] = exponents_full != 0;
  }
}

}  // namespace

// While the two triangles agree, the upper one tells whether the cells are
// finite; once they differ, or where the only NaN or infinity might lie on
// the diagonal, a plain pass over the cells does.
template <class Value>
OffDiagonal inspect_off_diagonal(const BasicProximityMatrix<Value>& matrix, ThreadTeam* team) {
  const std::size_t tile_rows = (matrix.count() + tile - 1) / tile;
  std::vector<char> differs(tile_rows, false), non_finite(tile_rows, false);
  for_each_band(tile_rows, team, [&](std::size_t first, std::size_t last) {
    compare_tile_rows(matrix, first, last, differs.data(), non_finite.data());
  });
  const bool symmetric = std::find(differs.begin(), differs.end(), true) == differs.end();
  const bool surely_finite = symmetric && std::find(non_finite.begin(), non_finite.end(), true) == non_finite.end();
  return {symmetric, surely_finite || !first_non_finite_cell(matrix)};
}

template std::optional<Cell> first_non_finite_cell(const ProximityMatrix&);
template std::optional<Cell> first_non_finite_cell(const DoubleProximityMatrix&);
template OffDiagonal inspect_off_diagonal(const ProximityMatrix&, ThreadTeam*);
template OffDiagonal inspect_off_diagonal(const DoubleProximityMatrix&, ThreadTeam*);

}  // namespace core
