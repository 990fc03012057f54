/*
 * Looks for three faults in a proximity matrix, or in the condensed cells above its diagonal, and
 * puts what it finds into words. Each check gives at most one warning, which holds the first cell
 * at fault and the values needed to describe it, so a caller collects the warnings first and turns
 * them into text later. Whether the cells were doubles is marked on the warnings before they are
 * returned, because the text picks its digits by that mark. The cells are only read, and the
 * checks share no state.
 */
#include "core/matrix_warnings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "core/number_text.h"

namespace core {
namespace {

// Compares values, not bits: 0 and -0 agree, so a matrix whose triangles differ in their bits can
// still have no differing pair.
template <class Value>
bool same_value(Value a, Value b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Tiles of the upper triangle against their mirrors, so that the reads of
// the mirrors stay in the cache; the first pair is the least in row order.
template <class Value>
std::optional<MatrixWarning> asymmetry(const BasicProximityMatrix<Value>& matrix) {
  constexpr std::size_t tile = 64;
  const std::size_t n = matrix.count();
  std::size_t pairs = 0;
  std::optional<Cell> first;
  for (std::size_t r0 = 1; r0 <= n; r0 += tile) {
    for (std::size_t c0 = r0; c0 <= n; c0 += tile) {
      for (std::size_t r = r0; r < r0 + tile && r <= n; ++r) {
        // In a tile on the diagonal the columns start at r + 1, which skips the diagonal and the
        // lower half, so each pair is counted once.
        for (std::size_t c = std::max(c0, r + 1); c < c0 + tile && c <= n; ++c) {
          if (same_value(matrix.at(r, c), matrix.at(c, r))) continue;
          ++pairs;
          // Tiles are not visited in row order: the pair (5, 6) in the first tile is met before
          // (2, 70) in the second, though row 2 comes first. Hence the comparison with the pair
          // held so far.
          if (!first || r < first->row || (r == first->row && c < first->column)) first = Cell{r, c};
        }
      }
    }
  }
  if (pairs == 0) return std::nullopt;
  return MatrixWarning{MatrixFault::not_symmetric, *first, matrix.at(first->row, first->column),
                       matrix.at(first->column, first->row), pairs};
}

// The closest other cell of a row: the largest for dissimilarities, the
// smallest for similarities; none when the diagonal is not beyond it (or
// a NaN makes the comparison fail).
template <class Value>
std::optional<Value> closest_other_beyond_diagonal(const BasicProximityMatrix<Value>& matrix, std::size_t row,
                                                   DataKind kind) {
  const double diagonal = matrix.at(row, row);
  std::optional<Value> closest;
  for (std::size_t c = 1; c <= matrix.count(); ++c) {
    if (c == row) continue;
    const Value cell = matrix.at(row, c);
    const bool beyond = kind == DataKind::dissimilarity ? diagonal > cell : diagonal < cell;
    // The test is strict, so one cell equal to the diagonal is enough to clear the row. With a 0
    // diagonal and ordinary dissimilarities the first cell that is 0 or more ends the scan.
    if (!beyond) return std::nullopt;
    // With dissimilarities, a diagonal of 1 and other cells 0.3 and 0.8, this keeps 0.8, the cell
    // nearest the diagonal's value.
    if (!closest || (kind == DataKind::dissimilarity ? cell > *closest : cell < *closest)) closest = cell;
  }
  return closest;
}

template <class Value>
std::optional<MatrixWarning> kind_looks_wrong(const BasicProximityMatrix<Value>& matrix, DataKind kind) {
  std::optional<Value> first_closest;
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    const std::optional<Value> closest = closest_other_beyond_diagonal(matrix, r, kind);
    // One row that does not fit settles the matter, so an ordinary matrix costs a few reads and
    // only a suspect one is scanned in full.
    if (!closest) return std::nullopt;
    if (r == 1) first_closest = closest;
  }
  return MatrixWarning{MatrixFault::kind_looks_wrong, Cell{1, 1}, matrix.at(1, 1), *first_closest};
}

template <class Value>
std::optional<MatrixWarning> negative_cell(const BasicProximityMatrix<Value>& matrix, CellsGiven given) {
  const std::size_t n = matrix.count();
  for (std::size_t r = 1; r <= n; ++r) {
    // Condensed input has nothing of its own below the diagonal, and fill_upper_triangle leaves
    // those cells as they were, so they must not be read here.
    for (std::size_t c = given == CellsGiven::condensed ? r + 1 : 1; c <= n; ++c) {
      if (r != c && matrix.at(r, c) < 0) return MatrixWarning{MatrixFault::negative_dissimilarity, {r, c}, matrix.at(r, c)};
    }
  }
  return std::nullopt;
}

std::string cells_text(std::size_t pairs) {
  return std::to_string(pairs) + (pairs == 1 ? " cell above the diagonal differs from its mirror below it"
                                             : " cells above the diagonal differ from their mirrors below it");
}

}  // namespace

template <class Value>
std::vector<MatrixWarning> matrix_warnings(const BasicProximityMatrix<Value>& matrix, DataKind kind,
                                           const OffDiagonal& cells, CellsGiven given) {
  std::vector<MatrixWarning> warnings;
  // Without this, a matrix of 0 things would pass the loop of kind_looks_wrong untouched and an
  // empty optional would be dereferenced.
  if (matrix.count() < 2) return warnings;
  if (given == CellsGiven::square) {
    if (!cells.symmetric_bit_for_bit) {
      if (std::optional<MatrixWarning> found = asymmetry(matrix)) warnings.push_back(*found);
    }
    if (std::optional<MatrixWarning> found = kind_looks_wrong(matrix, kind)) warnings.push_back(*found);
  }
  if (kind == DataKind::dissimilarity) {
    if (std::optional<MatrixWarning> found = negative_cell(matrix, given)) warnings.push_back(*found);
  }
  for (MatrixWarning& warning : warnings) warning.in_double = std::is_same_v<Value, double>;
  return warnings;
}

template <class Value>
std::vector<MatrixWarning> condensed_warnings(std::span<const Value> cells, std::size_t count, DataKind kind) {
  std::vector<MatrixWarning> warnings;
  if (kind != DataKind::dissimilarity) return warnings;
  const auto negative = std::find_if(cells.begin(), cells.end(), [](Value cell) { return cell < 0; });
  if (negative == cells.end()) return warnings;
  // The row and column of the cell at that place, rows counted from 1.
  std::size_t place = static_cast<std::size_t>(negative - cells.begin());
  std::size_t row = 1;
  // Takes off whole rows, row r having count - r cells, until the place falls within one. With
  // count 4 and place 4, row 1 takes 3 and leaves 1, which is less than the 2 of row 2: the cell
  // is (2, 4). It relies on `cells` holding no more than count(count - 1)/2 values.
  for (; place >= count - row; ++row) place -= count - row;
  warnings.push_back(MatrixWarning{MatrixFault::negative_dissimilarity, {row, row + 1 + place}, *negative});
  warnings.back().in_double = std::is_same_v<Value, double>;
  return warnings;
}

// With 0 on the diagonal, every row has its diagonal beyond its other
// cells when every cell off the diagonal lies beyond 0: the cells of row
// 1 are the first count - 1.
template <class Value>
std::vector<MatrixWarning> zero_diagonal_warnings(std::span<const Value> cells, std::size_t count, DataKind kind) {
  const bool dissimilarity = kind == DataKind::dissimilarity;
  auto beyond_zero = [dissimilarity](Value cell) { return dissimilarity ? Value{0} > cell : Value{0} < cell; };
  std::vector<MatrixWarning> warnings;
  // all_of is true of an empty range, so the count is tested too; it also keeps count - 1 from
  // wrapping around below.
  if (count >= 2 && std::all_of(cells.begin(), cells.end(), beyond_zero)) {
    const std::span<const Value> first_row = cells.first(count - 1);
    const Value closest = dissimilarity ? *std::max_element(first_row.begin(), first_row.end())
                                        : *std::min_element(first_row.begin(), first_row.end());
    warnings.push_back(MatrixWarning{MatrixFault::kind_looks_wrong, Cell{1, 1}, 0.0, closest});
    warnings.back().in_double = std::is_same_v<Value, double>;
  }
  // Dissimilarities that are all negative give both warnings; appending these last keeps the order
  // of MatrixFault.
  const std::vector<MatrixWarning> negative = condensed_warnings(cells, count, kind);
  warnings.insert(warnings.end(), negative.begin(), negative.end());
  return warnings;
}

// The templates are defined in this source file, so other files can link only to the cell types
// instantiated here; a new type needs its own lines.
template std::vector<MatrixWarning> matrix_warnings(const ProximityMatrix&, DataKind, const OffDiagonal&, CellsGiven);
template std::vector<MatrixWarning> matrix_warnings(const DoubleProximityMatrix&, DataKind, const OffDiagonal&,
                                                    CellsGiven);
template std::vector<MatrixWarning> condensed_warnings(std::span<const float>, std::size_t, DataKind);
template std::vector<MatrixWarning> condensed_warnings(std::span<const double>, std::size_t, DataKind);
template std::vector<MatrixWarning> zero_diagonal_warnings(std::span<const float>, std::size_t, DataKind);
template std::vector<MatrixWarning> zero_diagonal_warnings(std::span<const double>, std::size_t, DataKind);

std::string row_and_column(Cell cell) {
  return "row " + std::to_string(cell.row) + ", column " + std::to_string(cell.column);
}

namespace {

// A value of the warning with the digits of its precision.
std::string value_text(const MatrixWarning& warning, double value) {
  // A float cell was widened exactly to double, so the cast gives back the same float. Written as
  // a double, the float nearest 0.1 would show as 0.10000000149011612.
  return warning.in_double ? shortest_text(value) : shortest_text(static_cast<float>(value));
}

std::string fixed_text(const MatrixWarning& warning, double value) {
  return warning.in_double ? shortest_fixed(value) : shortest_fixed(static_cast<float>(value));
}

}  // namespace

// `kind` must be the one the warnings were made with: a warning does not carry it, and the words
// for similarities and dissimilarities are chosen by it.
std::string warning_text(const MatrixWarning& warning, DataKind kind, const CellName& name) {
  const Cell mirror{warning.cell.column, warning.cell.row};
  switch (warning.fault) {
    case MatrixFault::not_symmetric:
      return "is not symmetric: " + cells_text(warning.pairs) + ", the first " + name(warning.cell) + ", which holds " +
             value_text(warning, warning.value) + " where " + name(mirror) + " holds " + value_text(warning, warning.other) +
             "; the tree is that of the cells as they stand";
    case MatrixFault::kind_looks_wrong: {
      const bool dissimilarity = kind == DataKind::dissimilarity;
      return std::string("looks like ") +
             (dissimilarity ? "similarities, not dissimilarities" : "dissimilarities, not similarities") +
             ": in every row the diagonal is " + (dissimilarity ? "above" : "below") + " every other cell, as " +
             name(warning.cell) + " holds " + value_text(warning, warning.value) + " and the " +
             (dissimilarity ? "largest" : "smallest") + " other cell of its row " + value_text(warning, warning.other);
    }
    case MatrixFault::negative_dissimilarity:
      return "holds negative dissimilarities, the first " + fixed_text(warning, warning.value) + " in " + name(warning.cell) +
             ": merges below 0 give negative heights and branch lengths";
  }
  // Reached only by a fault outside the enumerators, since every case returns.
  return {};
}

}  // namespace core
