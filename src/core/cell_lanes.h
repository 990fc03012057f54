#pragma once
// A vector register of cells, 16 bytes in either precision (four floats
// or two doubles), and the mask of a comparison of them: all ones where it
// holds. In the vector notation of GCC and Clang: a compiler does not turn
// a scalar search for the least value into vector code without leave to
// reorder float arithmetic.

#include <cstddef>
#include <cstdint>

#if !defined(__GNUC__)
#error "the clustering core needs the vector notation of GCC or Clang"
#endif

namespace core {

template <class Value>
inline constexpr std::size_t lane_count = 16 / sizeof(Value);
template <class Value>
struct Lanes;
template <>
struct Lanes<float> {
  using Integer = std::int32_t;  // of the cell's width
  using Values = float __attribute__((vector_size(16)));
  using Mask = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<double> {
  using Integer = std::int64_t;
  using Values = double __attribute__((vector_size(16)));
  using Mask = std::int64_t __attribute__((vector_size(16)));
};
template <class Value>
using ValueLanes = typename Lanes<Value>::Values;
template <class Value>
using MaskLanes = typename Lanes<Value>::Mask;

}  // namespace core
