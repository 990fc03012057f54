// The distance kernels again, for processors with AVX-512: eight doubles a
// lane operation, twice the AVX2 file's. The same operations in the same
// order (no fused multiply-add: contraction is off), so the same bits. As
// in the AVX2 file, the standard headers come before the wider target.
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
#pragma GCC target("avx512f,avx512dq")
#define UPGMA_DISTANCE_BAND_ENTRY fill_band_avx512
#define UPGMA_DISTANCE_AVX 512
#define UPGMA_DISTANCE_LANES 8
#include "core/distance_kernels.h"
#else
// Elsewhere the baseline serves (distances.cpp never asks for this one).
namespace core::distance_detail {
template <class Value>
DistanceNotes fill_band_avx512(const Prepared& table, std::size_t first, std::size_t last, Value* cells) {
  return fill_band_baseline(table, first, last, cells);
}
template DistanceNotes fill_band_avx512<float>(const Prepared&, std::size_t, std::size_t, float*);
template DistanceNotes fill_band_avx512<double>(const Prepared&, std::size_t, std::size_t, double*);
}  // namespace core::distance_detail
#endif
