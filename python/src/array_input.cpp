#include "array_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/matrix_filling.h"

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
template <typename T>
T element_at(const char* element) {
  T value;
  std::memcpy(&value, element, sizeof value);
  return value;
}

// Returns whether every cell is finite.
template <typename T, class Value>
bool fill_square(const ArrayView& view, core::BasicProximityMatrix<Value>& matrix) {
  return core::fill_square(matrix, [&](std::size_t r, std::size_t c) {
    return element_at<T>(view.data + static_cast<std::ptrdiff_t>(r - 1) * view.row_stride +
                         static_cast<std::ptrdiff_t>(c - 1) * view.column_stride);
  });
}

// The diagonal 0 and the upper triangle from the vector, which holds the
// cells above the diagonal row by row. Returns whether every cell is finite.
template <typename T, class Value>
bool fill_upper_triangle(const ArrayView& view, core::BasicProximityMatrix<Value>& matrix, unsigned threads) {
  return core::fill_upper_triangle(
      matrix, [&](std::size_t k) { return element_at<T>(view.data + static_cast<std::ptrdiff_t>(k) * view.column_stride); },
      threads);
}

}  // namespace

template <class Value>
ConvertedMatrix<Value> proximity_matrix_of(const ArrayView& view, unsigned threads) {
  // Every cell is written below: no pass to clear the memory first.
  ConvertedMatrix<Value> converted{core::BasicProximityMatrix<Value>::for_overwrite(view.count), true};
  with_element_type(view.element, [&](auto type) {
    using T = decltype(type);
    converted.all_finite = view.condensed ? fill_upper_triangle<T>(view, converted.matrix, threads)
                                          : fill_square<T>(view, converted.matrix);
  });
  return converted;
}

template ConvertedMatrix<float> proximity_matrix_of(const ArrayView&, unsigned);
template ConvertedMatrix<double> proximity_matrix_of(const ArrayView&, unsigned);

template <class Value>
void read_upper_row(const ArrayView& view, std::size_t row, std::span<Value> cells) {
  // Element by element, the first at `start`, the next `stride` bytes on.
  const char* start = view.condensed ? view.data + static_cast<std::ptrdiff_t>(core::condensed_row_start(row, view.count)) *
                                                       view.column_stride
                                     : view.data + static_cast<std::ptrdiff_t>(row - 1) * view.row_stride +
                                           static_cast<std::ptrdiff_t>(row) * view.column_stride;
  with_element_type(view.element, [&](auto type) {
    using T = decltype(type);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      cells[k] = static_cast<Value>(element_at<T>(start + static_cast<std::ptrdiff_t>(k) * view.column_stride));
    }
  });
}

template void read_upper_row(const ArrayView&, std::size_t, std::span<float>);
template void read_upper_row(const ArrayView&, std::size_t, std::span<double>);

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
