#include "array_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/row_bands.h"

namespace upgma_python {
namespace {

// Calls `action` with a value of the view's element type, to pick the
// instance of a template.
template <typename Action>
void with_element_type(ElementType type, Action&& action) {
  switch (type) {
    case ElementType::int8: return action(std::int8_t{});
    case ElementType::int16: return action(std::int16_t{});
    case ElementType::int32: return action(std::int32_t{});
    case ElementType::int64: return action(std::int64_t{});
    case ElementType::uint8: return action(std::uint8_t{});
    case ElementType::uint16: return action(std::uint16_t{});
    case ElementType::uint32: return action(std::uint32_t{});
    case ElementType::uint64: return action(std::uint64_t{});
    case ElementType::float32: return action(float{});
    case ElementType::float64: return action(double{});
    case ElementType::long_double: return action(static_cast<long double>(0));
  }
  throw std::logic_error("an element type without a conversion");
}

// The caller's array need not be aligned for its element type.
template <typename T, class Value>
Value cell_at(const char* element) {
  T value;
  std::memcpy(&value, element, sizeof value);
  return static_cast<Value>(value);
}

// A value minus itself is 0 exactly when it is finite: a test without a
// branch, noted while the cells are written.
template <class Value>
unsigned not_finite(Value cell) {
  return static_cast<unsigned>(cell - cell != Value{0});
}

// Returns whether every cell is finite.
template <typename T, class Value>
bool fill_square(const ArrayView& view, core::BasicProximityMatrix<Value>& matrix) {
  unsigned seen_not_finite = 0;
  for (std::size_t r = 1; r <= view.count; ++r) {
    const char* element = view.data + static_cast<std::ptrdiff_t>(r - 1) * view.row_stride;
    for (Value& cell : matrix.row(r)) {
      cell = cell_at<T, Value>(element);
      seen_not_finite |= not_finite(cell);
      element += view.column_stride;
    }
  }
  return seen_not_finite == 0;
}

// The diagonal 0 and the upper triangle of rows first + 1 to last from the
// vector, which holds the cells above the diagonal row by row. Returns
// whether every cell is finite.
template <typename T, class Value>
bool fill_upper_rows(const ArrayView& view, core::BasicProximityMatrix<Value>& matrix, std::size_t first,
                     std::size_t last) {
  const std::size_t n = view.count;
  unsigned seen_not_finite = 0;
  const char* element = view.data + static_cast<std::ptrdiff_t>(first * n - first * (first + 1) / 2) * view.column_stride;
  for (std::size_t r = first + 1; r <= last; ++r) {
    const std::span<Value> row = matrix.row(r);
    row[r - 1] = 0;
    for (std::size_t c = r + 1; c <= n; ++c) {
      row[c - 1] = cell_at<T, Value>(element);
      seen_not_finite |= not_finite(row[c - 1]);
      element += view.column_stride;
    }
  }
  return seen_not_finite == 0;
}

// The whole upper triangle, a large one in bands of rows on threads of
// their own: the conversion is a pass over all the memory of the matrix.
template <typename T, class Value>
bool fill_upper_triangle(const ArrayView& view, core::BasicProximityMatrix<Value>& matrix) {
  std::vector<char> band_finite(view.count, true);  // by the band's first row
  core::for_each_band(view.count, core::bands_that_pay(view.count), [&](std::size_t first, std::size_t last) {
    band_finite[first] = fill_upper_rows<T, Value>(view, matrix, first, last);
  });
  return std::find(band_finite.begin(), band_finite.end(), false) == band_finite.end();
}

}  // namespace

// In square tiles, so that the column-wise writes of a large matrix stay
// within the cache.
template <class Value>
void mirror_upper_triangle(core::BasicProximityMatrix<Value>& matrix) {
  constexpr std::size_t tile = 64;
  const std::size_t n = matrix.count();
  for (std::size_t top = 1; top <= n; top += tile) {
    const std::size_t bottom = std::min(top + tile - 1, n);
    for (std::size_t left = top; left <= n; left += tile) {
      const std::size_t right = std::min(left + tile - 1, n);
      for (std::size_t r = top; r <= bottom; ++r) {
        for (std::size_t c = std::max(left, r + 1); c <= right; ++c) matrix.at(c, r) = matrix.at(r, c);
      }
    }
  }
}

template <class Value>
ConvertedMatrix<Value> proximity_matrix_of(const ArrayView& view) {
  // Every cell is written below: no pass to clear the memory first.
  ConvertedMatrix<Value> converted{core::BasicProximityMatrix<Value>::for_overwrite(view.count), true};
  with_element_type(view.element, [&](auto type) {
    using T = decltype(type);
    converted.all_finite = view.condensed ? fill_upper_triangle<T, Value>(view, converted.matrix)
                                          : fill_square<T, Value>(view, converted.matrix);
  });
  return converted;
}

template void mirror_upper_triangle(core::ProximityMatrix&);
template void mirror_upper_triangle(core::DoubleProximityMatrix&);
template ConvertedMatrix<float> proximity_matrix_of(const ArrayView&);
template ConvertedMatrix<double> proximity_matrix_of(const ArrayView&);

std::string element_name(const ArrayView& view, core::Cell cell) {
  if (!view.condensed) {
    return "X[" + std::to_string(cell.row - 1) + ", " + std::to_string(cell.column - 1) + "] (row " +
           std::to_string(cell.row) + ", column " + std::to_string(cell.column) + ", counting things from 1)";
  }
  const std::size_t first = std::min(cell.row, cell.column) - 1;
  const std::size_t second = std::max(cell.row, cell.column) - 1;
  const std::size_t index = first * view.count - first * (first + 1) / 2 + (second - first - 1);
  return "X[" + std::to_string(index) + "] (things " + std::to_string(first + 1) + " and " +
         std::to_string(second + 1) + ", counting from 1)";
}

}  // namespace upgma_python
