#include "array_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>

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
float single_at(const char* element) {
  T value;
  std::memcpy(&value, element, sizeof value);
  return static_cast<float>(value);
}

template <typename T>
void fill_square(const ArrayView& view, core::ProximityMatrix& matrix) {
  for (std::size_t r = 1; r <= view.count; ++r) {
    const char* element = view.data + static_cast<std::ptrdiff_t>(r - 1) * view.row_stride;
    for (float& cell : matrix.row(r)) {
      cell = single_at<T>(element);
      element += view.column_stride;
    }
  }
}

// The upper triangle from the vector, row by row as it lies.
template <typename T>
void fill_upper_triangle(const ArrayView& view, core::ProximityMatrix& matrix) {
  const char* element = view.data;
  for (std::size_t r = 1; r < view.count; ++r) {
    const std::span<float> row = matrix.row(r);
    for (std::size_t c = r + 1; c <= view.count; ++c) {
      row[c - 1] = single_at<T>(element);
      element += view.column_stride;
    }
  }
}

// One pass without branches, which the compiler runs over several cells at
// once: a value minus itself is 0 exactly when it is finite.
bool all_cells_finite(const core::ProximityMatrix& matrix) {
  unsigned not_finite = 0;
  for (std::size_t r = 1; r <= matrix.count(); ++r) {
    for (const float cell : matrix.row(r)) not_finite |= static_cast<unsigned>(cell - cell != 0.0f);
  }
  return not_finite == 0;
}

// Copies the upper triangle onto the lower one in square tiles, so that
// the column-wise writes of a large matrix stay within the cache.
void mirror_upper_triangle(core::ProximityMatrix& matrix) {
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

}  // namespace

ConvertedMatrix proximity_matrix_of(const ArrayView& view) {
  ConvertedMatrix converted{core::ProximityMatrix(view.count), true};
  bool integers = false;
  with_element_type(view.element, [&](auto type) {
    using T = decltype(type);
    integers = std::is_integral_v<T>;
    if (view.condensed) {
      fill_upper_triangle<T>(view, converted.matrix);
    } else {
      fill_square<T>(view, converted.matrix);
    }
  });
  if (view.condensed) mirror_upper_triangle(converted.matrix);
  // Every integer is finite in single precision.
  converted.all_finite = integers || all_cells_finite(converted.matrix);
  return converted;
}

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
