// The distance kernels again, for processors with AVX2: four doubles a
// lane operation where the baseline has two. The same operations in the
// same order (AVX2 brings no fused multiply-add, and contraction is off),
// so the same bits. The standard headers come first, so that only the
// kernels below take the wider instructions: an inline function of the
// library compiled for AVX2 could otherwise be the one copy the linker
// keeps for every caller.
#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/distance_band.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#pragma GCC target("avx2")
#define UPGMA_DISTANCE_BAND_ENTRY fill_band_avx2
#define UPGMA_DISTANCE_AVX 2
#include "core/distance_kernels.h"
#else
// Elsewhere the baseline serves (distances.cpp never asks for this one).
namespace core::distance_detail {
template <class Value>
DistanceNotes fill_band_avx2(const Prepared& table, std::size_t first, std::size_t last, Value* cells) {
  return fill_band_baseline(table, first, last, cells);
}
template DistanceNotes fill_band_avx2<float>(const Prepared&, std::size_t, std::size_t, float*);
template DistanceNotes fill_band_avx2<double>(const Prepared&, std::size_t, std::size_t, double*);
}  // namespace core::distance_detail
#endif
