// Internal to the distances: the metrics' kernels and the filling of a band
// of rows. Included by one source file per instruction set, each of which
// names its entry point (UPGMA_DISTANCE_BAND_ENTRY) and may compile it for
// wider vectors; everything else here has internal linkage, so that the
// copies never meet.
//
// A kernel computes the cells of L pairs at once: one earlier row i (its
// value x of a feature, the same in every lane) with L consecutive later
// rows (their values y[k]). The lanes are independent sums, one per pair,
// each taking its features one after the other as the peer does, with one
// rounding per operation (the core is compiled without contraction into
// fused multiply-adds). Only that order gives the peer's bits; the speed
// comes from the compiler running the L lanes side by side. Where a rule
// passes a feature over, the lane keeps its old sum (a select, not an
// addition of zero, which could turn a -0 into +0).
#ifndef UPGMA_DISTANCE_BAND_ENTRY
#error "core/distance_kernels.h is included only by the distance band sources"
#endif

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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/distance_band.h"

namespace core::distance_detail {
namespace {

// --- Lanes ----------------------------------------------------------------
// A kernel is written once for a lane type V: a double (one pair) or Vec
// (UPGMA_DISTANCE_LANES pairs side by side, GCC's vector extension: four
// doubles are two SSE2 registers on any x86-64 processor and one AVX2
// register where the AVX2 file is used; eight are one AVX-512 register).
// Comparisons give a bool or a Mask, and &&, ||, ! and ?: work on both.

#ifndef UPGMA_DISTANCE_LANES
#define UPGMA_DISTANCE_LANES 4
#endif
#ifndef UPGMA_DISTANCE_AVX
#define UPGMA_DISTANCE_AVX 0
#endif
static_assert(UPGMA_DISTANCE_LANES == 4 || UPGMA_DISTANCE_LANES == 8, "lanes of four or eight doubles");

// The kernels' functions have internal linkage and are inlined: how a Vec
// would pass between translation units does not arise.
#pragma GCC diagnostic ignored "-Wpsabi"
using Vec = double __attribute__((vector_size(8 * UPGMA_DISTANCE_LANES)));
using Mask = std::int64_t __attribute__((vector_size(8 * UPGMA_DISTANCE_LANES)));

template <class V> constexpr std::size_t width = 1;
template <> constexpr std::size_t width<Vec> = UPGMA_DISTANCE_LANES;

// Written out, not filled in a loop, which GCC leaves as stores to memory.
template <class V, class Lane> [[gnu::always_inline]] inline V splat_of(Lane value) {
#if UPGMA_DISTANCE_LANES == 8
  return V{value, value, value, value, value, value, value, value};
#else
  return V{value, value, value, value};
#endif
}

template <class V> [[gnu::always_inline]] inline V splat(double value) {
  if constexpr (std::is_same_v<V, Vec>) {
    return splat_of<Vec>(value);
  } else {
    return value;
  }
}

template <class V> [[gnu::always_inline]] inline V load(const double* values) {
  V loaded;
  std::memcpy(&loaded, values, sizeof loaded);
  return loaded;
}

// The lanes into `width<V>` cells, each rounded once to the cells' type.
template <class V, class Value> [[gnu::always_inline]] inline void store(Value* cells, V lanes) {
  if constexpr (std::is_same_v<V, Vec> && std::is_same_v<Value, float>) {
    using Floats = float __attribute__((vector_size(4 * UPGMA_DISTANCE_LANES)));
    const Floats rounded = __builtin_convertvector(lanes, Floats);
    std::memcpy(cells, &rounded, sizeof rounded);
  } else if constexpr (std::is_same_v<V, Vec>) {
    std::memcpy(cells, &lanes, sizeof lanes);
  } else {
    *cells = static_cast<Value>(lanes);
  }
}

[[gnu::always_inline]] inline double absolute(double value) { return std::fabs(value); }
[[gnu::always_inline]] inline Vec absolute(Vec value) {
  const Mask magnitude = splat_of<Mask>(INT64_MAX);
  return reinterpret_cast<Vec>(reinterpret_cast<Mask>(value) & magnitude);
}

// The correctly rounded square root of each lane: the instruction of the
// file's registers (UPGMA_DISTANCE_AVX: 2 or 512, its target; GCC defines
// no __AVX__ under a target pragma), the same bits as std::sqrt.
[[gnu::always_inline]] inline double square_root(double value) { return std::sqrt(value); }
[[gnu::always_inline]] inline Vec square_root(Vec value) {
#if UPGMA_DISTANCE_LANES == 8 && UPGMA_DISTANCE_AVX == 512
  return reinterpret_cast<Vec>(_mm512_sqrt_pd(reinterpret_cast<__m512d>(value)));
#elif UPGMA_DISTANCE_LANES == 4 && UPGMA_DISTANCE_AVX == 2
  return reinterpret_cast<Vec>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(value)));
#else
  Vec roots;
  for (std::size_t k = 0; k < width<Vec>; ++k) roots[k] = std::sqrt(value[k]);
  return roots;
#endif
}

[[gnu::always_inline]] inline double copy_sign(double magnitude, double sign) { return std::copysign(magnitude, sign); }
[[gnu::always_inline]] inline Vec copy_sign(Vec magnitude, Vec sign) {
  const Vec sign_bit = splat<Vec>(-0.0);
  return reinterpret_cast<Vec>((reinterpret_cast<Mask>(magnitude) & ~reinterpret_cast<Mask>(sign_bit)) |
                               (reinterpret_cast<Mask>(sign) & reinterpret_cast<Mask>(sign_bit)));
}

[[gnu::always_inline]] inline double element(double value, std::size_t) { return value; }
[[gnu::always_inline]] inline double element(Vec value, std::size_t k) { return value[k]; }

// f on each element, for the functions of the C library (pow).
template <class V, class F> [[gnu::always_inline]] inline V each(V value, const F& f) {
  if constexpr (std::is_same_v<V, Vec>) {
    Vec results;
    for (std::size_t k = 0; k < width<Vec>; ++k) results[k] = f(value[k]);
    return results;
  } else {
    return f(value);
  }
}

// A kernel's sums for G groups of lanes of type V.
template <class V, std::size_t G> using Sums = std::array<V, G>;

constexpr double infinity = std::numeric_limits<double>::infinity();

double missing() { return std::bit_cast<double>(r_missing_bits); }

// R's R_pow (arithmetic.c): x * x for a square, 1 for x = 1 or y = 0, the
// limits of x^y where x or y is 0 or infinite, else the C library's pow.
double r_pow(double x, double y) {
  if (y == 2.0) return x * x;
  if (x == 1.0 || y == 0.0) return 1.0;
  if (x == 0.0) {
    if (y > 0.0) return 0.0;
    if (y < 0.0) return infinity;
    return y;
  }
  if (std::isfinite(x) && std::isfinite(y)) return std::pow(x, y);
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (!std::isfinite(x)) {
    if (x > 0) return y < 0.0 ? 0.0 : infinity;
    if (std::isfinite(y) && y == std::floor(y)) return y < 0.0 ? 0.0 : (std::fmod(y, 2.0) != 0 ? x : -x);
  }
  if (!std::isfinite(y) && x >= 0) {
    if (y > 0) return x >= 1 ? infinity : 0.0;
    return x < 1 ? infinity : 0.0;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// R's rule for the features that remain: the sum of `used` of all
// `features`, scaled up to all of them; none: NA.
template <class V> V scaled_up(V sum, V used, std::size_t features) {
  const V all = splat<V>(static_cast<double>(features));
  const V scaled = used != all ? sum / (used / all) : sum;
  return used == splat<V>(0.0) ? splat<V>(missing()) : scaled;
}

// What a kernel's finish knows of its pair besides its lanes: for a
// group's cells, the later row of its first lane.
struct Pair {
  const Prepared& table;
  std::size_t earlier;
  std::size_t later;
};

// A kernel: Lanes<V, G> holds its sums for G groups of lanes; step adds
// one feature, x from the earlier row and y from the G * width<V> later
// rows; cells gives the cells of group g's lanes at once, or, where the
// finish needs the C library or notes, finish gives lane k's cell.
#define UPGMA_LANES(...)                        \
  template <class V, std::size_t G>             \
  struct Lanes {                                \
    __VA_ARGS__                                 \
  };

// --- SciPy's pdist ------------------------------------------------------
// Its kernels take x from the later row and y from the earlier one
// (x - y is later minus earlier); the sums start at 0.

struct Euclidean {
  UPGMA_LANES(Sums<V, G> sum{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    for (std::size_t g = 0; g < G; ++g) {
      const V d = absolute(load<V>(y + g * width<V>) - earlier);
      s.sum[g] = s.sum[g] + d * d;
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return square_root(s.sum[g]);
  }
};

struct SquaredEuclidean {
  UPGMA_LANES(Sums<V, G> sum{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    for (std::size_t g = 0; g < G; ++g) {
      const V d = load<V>(y + g * width<V>) - earlier;
      s.sum[g] = s.sum[g] + d * d;
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return s.sum[g];
  }
};

struct CityBlock {
  UPGMA_LANES(Sums<V, G> sum{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    for (std::size_t g = 0; g < G; ++g) s.sum[g] = s.sum[g] + absolute(load<V>(y + g * width<V>) - earlier);
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return s.sum[g];
  }
};

// std::max(largest, d): a NaN difference never replaces the largest.
struct Chebyshev {
  UPGMA_LANES(Sums<V, G> largest{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    for (std::size_t g = 0; g < G; ++g) {
      const V d = absolute(load<V>(y + g * width<V>) - earlier);
      s.largest[g] = s.largest[g] < d ? d : s.largest[g];
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return s.largest[g];
  }
};

struct Minkowski {
  UPGMA_LANES(Sums<V, G> sum{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared& table) {
    const V earlier = splat<V>(x);
    const double p = table.p;
    for (std::size_t g = 0; g < G; ++g) {
      const V d = absolute(load<V>(y + g * width<V>) - earlier);
      s.sum[g] = s.sum[g] + each(d, [p](double v) { return std::pow(v, p); });
    }
  }
  template <class V, std::size_t G>
  static double finish(const Lanes<V, G>& s, std::size_t k, const Pair& pair) {
    return std::pow(element(s.sum[k / width<V>], k % width<V>), 1.0 / pair.table.p);
  }
};

// Cosine and correlation (on rows centred beforehand): the earlier row's
// value times the later's, 1 - dot / (norm_i norm_j), the quotient clipped
// to [-1, 1]. SciPy's C loop for the dot product, as built for this
// platform, keeps two interleaved sums (the even features and the odd
// ones), joins them, and adds a last odd feature after; so does this.
struct Cosine {
  UPGMA_LANES(Sums<V, G> dot{};)
  // The features two at a time, the two sums in registers.
  template <class V, std::size_t G>
  static void run(Lanes<V, G>& s, const double* x, const double* y, const Prepared& table) {
    const std::size_t paired = table.features - table.features % 2;
    Sums<V, G> even{};
    Sums<V, G> odd{};
    for (std::size_t f = 0; f < paired; f += 2, y += 2 * table.rows) {
      const V x_even = splat<V>(x[f]);
      const V x_odd = splat<V>(x[f + 1]);
      for (std::size_t g = 0; g < G; ++g) {
        even[g] = even[g] + x_even * load<V>(y + g * width<V>);
        odd[g] = odd[g] + x_odd * load<V>(y + table.rows + g * width<V>);
      }
    }
    for (std::size_t g = 0; g < G; ++g) s.dot[g] = even[g] + odd[g];
    if (paired < table.features) {
      const V x_last = splat<V>(x[paired]);
      for (std::size_t g = 0; g < G; ++g) s.dot[g] = s.dot[g] + x_last * load<V>(y + g * width<V>);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair& pair) {
    const V norms = splat<V>(pair.table.norms[pair.earlier]) * load<V>(pair.table.norms.data() + pair.later);
    const V cosine = s.dot[g] / norms;
    const V one = splat<V>(1.0);
    return one - (absolute(cosine) > one ? copy_sign(one, cosine) : cosine);
  }
};

// |x - y| / (|x| + |y|), a feature where both are 0 adding 0 / 1.
struct Canberra {
  UPGMA_LANES(Sums<V, G> sum{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V later = load<V>(y + g * width<V>);
      const V numerator = absolute(later - earlier);
      const V denominator = absolute(later) + absolute(earlier);
      s.sum[g] = s.sum[g] + numerator / (denominator + (denominator == zero ? one : zero));
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return s.sum[g];
  }
};

struct BrayCurtis {
  UPGMA_LANES(Sums<V, G> difference{}; Sums<V, G> sum{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    for (std::size_t g = 0; g < G; ++g) {
      const V later = load<V>(y + g * width<V>);
      s.difference[g] = s.difference[g] + absolute(later - earlier);
      s.sum[g] = s.sum[g] + absolute(later + earlier);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return s.difference[g] / s.sum[g];
  }
};

// The share of features that differ (a NaN differs from everything).
struct Hamming {
  UPGMA_LANES(Sums<V, G> differing{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      s.differing[g] = s.differing[g] + (earlier != load<V>(y + g * width<V>) ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair& pair) {
    return s.differing[g] / splat<V>(static_cast<double>(pair.table.features));
  }
};

// Among the features where either is non-zero, the share that differ.
struct Jaccard {
  UPGMA_LANES(Sums<V, G> differing{}; Sums<V, G> either{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V later = load<V>(y + g * width<V>);
      const auto either = earlier != zero || later != zero;
      s.differing[g] = s.differing[g] + (either && earlier != later ? one : zero);
      s.either[g] = s.either[g] + (either ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    const V zero = splat<V>(0.0);
    return s.either[g] == zero ? zero : s.differing[g] / s.either[g];
  }
};

// --- R's dist -------------------------------------------------------------
// Later row minus earlier; a feature counts where that difference is a
// number (neither value NA or NaN, not Inf - Inf).

struct REuclidean {
  UPGMA_LANES(Sums<V, G> sum{}; Sums<V, G> used{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V d = load<V>(y + g * width<V>) - earlier;
      const auto counts = d == d;
      s.sum[g] = counts ? s.sum[g] + d * d : s.sum[g];
      s.used[g] = s.used[g] + (counts ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair& pair) {
    // NA itself, not the square root's quieted copy of it.
    const V root = square_root(scaled_up(s.sum[g], s.used[g], pair.table.features));
    return s.used[g] == splat<V>(0.0) ? splat<V>(missing()) : root;
  }
};

struct RManhattan {
  UPGMA_LANES(Sums<V, G> sum{}; Sums<V, G> used{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V d = absolute(load<V>(y + g * width<V>) - earlier);
      const auto counts = d == d;
      s.sum[g] = counts ? s.sum[g] + d : s.sum[g];
      s.used[g] = s.used[g] + (counts ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair& pair) {
    return scaled_up(s.sum[g], s.used[g], pair.table.features);
  }
};

// The largest difference, not scaled; none: NA.
struct RMaximum {
  UPGMA_LANES(Sums<V, G> largest; Sums<V, G> used{};)
  template <class V, std::size_t G>
  static void start(Lanes<V, G>& s) { s.largest.fill(splat<V>(-DBL_MAX)); }
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V d = absolute(load<V>(y + g * width<V>) - earlier);
      s.largest[g] = d > s.largest[g] ? d : s.largest[g];
      s.used[g] = s.used[g] + (d == d ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    return s.used[g] == splat<V>(0.0) ? splat<V>(missing()) : s.largest[g];
  }
};

// A feature counts where |x| + |y| or |x - y| exceeds the smallest normal
// number and the quotient is a number, or both are infinite (the quotient's
// limit, 1).
struct RCanberra {
  UPGMA_LANES(Sums<V, G> sum{}; Sums<V, G> used{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    const V smallest = splat<V>(DBL_MIN);
    const V unbounded = splat<V>(infinity);
    for (std::size_t g = 0; g < G; ++g) {
      const V later = load<V>(y + g * width<V>);
      const V sum = absolute(later) + absolute(earlier);
      const V difference = absolute(later - earlier);
      const V quotient = difference / sum;
      const auto both_infinite = difference == unbounded && sum == unbounded;
      const auto counts = (sum > smallest || difference > smallest) && (quotient == quotient || both_infinite);
      const V term = quotient == quotient ? quotient : one;
      s.sum[g] = counts ? s.sum[g] + term : s.sum[g];
      s.used[g] = s.used[g] + (counts ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair& pair) {
    return scaled_up(s.sum[g], s.used[g], pair.table.features);
  }
};

// Among the finite features where either is non-zero, the share where only
// one is; none finite: NA; an infinite one is passed over and noted.
struct RBinary {
  UPGMA_LANES(Sums<V, G> only_one{}; Sums<V, G> either{}; Sums<V, G> finite{}; Sums<V, G> noted{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V later = load<V>(y + g * width<V>);
      const auto finite = earlier - earlier == zero && later - later == zero;
      const auto infinite = !finite && earlier == earlier && later == later;
      const auto either = finite && (earlier != zero || later != zero);
      const auto only_one = either && !(earlier != zero && later != zero);
      s.only_one[g] = s.only_one[g] + (only_one ? one : zero);
      s.either[g] = s.either[g] + (either ? one : zero);
      s.finite[g] = s.finite[g] + (finite ? one : zero);
      s.noted[g] = s.noted[g] + (infinite ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static double finish(const Lanes<V, G>& s, std::size_t k, const Pair&) {
    const std::size_t g = k / width<V>;
    const std::size_t e = k % width<V>;
    if (element(s.finite[g], e) == 0) return missing();
    if (element(s.either[g], e) == 0) return 0.0;
    return element(s.only_one[g], e) / element(s.either[g], e);
  }
  template <class V, std::size_t G>
  static bool noted(const Lanes<V, G>& s, std::size_t k) { return element(s.noted[k / width<V>], k % width<V>) != 0; }
};

struct RMinkowski {
  UPGMA_LANES(Sums<V, G> sum{}; Sums<V, G> used{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared& table) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    const double p = table.p;
    for (std::size_t g = 0; g < G; ++g) {
      const V d = load<V>(y + g * width<V>) - earlier;
      const auto counts = d == d;
      const V term = each(absolute(d), [p](double v) { return r_pow(v, p); });
      s.sum[g] = counts ? s.sum[g] + term : s.sum[g];
      s.used[g] = s.used[g] + (counts ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static double finish(const Lanes<V, G>& s, std::size_t k, const Pair& pair) {
    const std::size_t g = k / width<V>;
    const std::size_t e = k % width<V>;
    const double used = element(s.used[g], e);
    const double sum = scaled_up(element(s.sum[g], e), used, pair.table.features);
    return used == 0 ? sum : r_pow(sum, 1.0 / pair.table.p);
  }
};

// vegan's Bray-Curtis: sum |x - y| / sum (x + y) over the features where
// neither is NaN, not scaled; none: NA; a cell below 1e-15 is 0.
struct VeganBray {
  UPGMA_LANES(Sums<V, G> difference{}; Sums<V, G> total{}; Sums<V, G> used{};)
  template <class V, std::size_t G>
  static void step(Lanes<V, G>& s, double x, const double* y, const Prepared&) {
    const V earlier = splat<V>(x);
    const V zero = splat<V>(0.0);
    const V one = splat<V>(1.0);
    for (std::size_t g = 0; g < G; ++g) {
      const V later = load<V>(y + g * width<V>);
      const auto counts = earlier == earlier && later == later;
      s.difference[g] = counts ? s.difference[g] + absolute(later - earlier) : s.difference[g];
      s.total[g] = counts ? s.total[g] + (later + earlier) : s.total[g];
      s.used[g] = s.used[g] + (counts ? one : zero);
    }
  }
  template <class V, std::size_t G>
  static V cells(const Lanes<V, G>& s, std::size_t g, const Pair&) {
    const V cell = s.difference[g] / s.total[g];
    const V zap = splat<V>(1e-15);
    const V zero = splat<V>(0.0);
    return s.used[g] == zero ? splat<V>(missing()) : cell < zap ? zero : cell;
  }
};

#undef UPGMA_LANES

// --- Filling the cells --------------------------------------------------

template <class M, class V, std::size_t G>
concept Starts = requires(typename M::template Lanes<V, G>& s) { M::start(s); };
template <class M, class V, std::size_t G>
concept Runs = requires(typename M::template Lanes<V, G>& s, const Prepared& table) { M::run(s, nullptr, nullptr, table); };
template <class M, class V, std::size_t G>
concept Notes = requires(const typename M::template Lanes<V, G>& s) { M::noted(s, std::size_t{0}); };
template <class M, class V, std::size_t G>
concept FinishesLanes = requires(const typename M::template Lanes<V, G>& s, const Pair& pair) { M::cells(s, 0, pair); };

// The cells of the pairs (i, j) to (i, j + G * width<V> - 1). Flattened:
// the kernel's steps and finish inlined, its lanes kept in registers.
template <class M, class V, std::size_t G, class Value>
[[gnu::flatten]] void fill_pairs(const Prepared& table, std::size_t i, std::size_t j, Value* cells, DistanceNotes& notes) {
  typename M::template Lanes<V, G> lanes;
  if constexpr (Starts<M, V, G>) M::start(lanes);
  const double* x = table.by_row.data() + i * table.features;
  const double* y = table.by_feature.data() + j;
  if constexpr (Runs<M, V, G>) {
    M::run(lanes, x, y, table);
  } else {
    for (std::size_t f = 0; f < table.features; ++f, y += table.rows) M::step(lanes, x[f], y, table);
  }
  if constexpr (FinishesLanes<M, V, G>) {
    for (std::size_t g = 0; g < G; ++g) store(cells + g * width<V>, M::cells(lanes, g, Pair{table, i, j + g * width<V>}));
  } else {
    for (std::size_t k = 0; k < G * width<V>; ++k) {
      cells[k] = static_cast<Value>(M::finish(lanes, k, Pair{table, i, j + k}));
      if constexpr (Notes<M, V, G>) notes.non_finite_as_missing |= M::noted(lanes, k);
    }
  }
}

// Pairs computed at once: four groups of four lanes, as many independent
// sums as keep the vector units busy.
constexpr std::size_t groups = 4;
constexpr std::size_t wide = groups * width<Vec>;
constexpr std::size_t narrow = width<Vec>;

// Rows first to last - 1 against the later rows, the later rows taken in
// blocks whose features stay in the first-level cache (32 KiB of its 48 on
// the machine measured; a block in the second level halved the speed of
// the AVX-512 lanes, which then wait on its bandwidth) while every row of
// the band passes over them.
template <class M, class Value>
DistanceNotes fill_rows(const Prepared& table, std::size_t first, std::size_t last, Value* cells) {
  DistanceNotes notes;
  const std::size_t n = table.rows;
  constexpr std::size_t cached_values = 4096;
  const std::size_t block = std::max(wide, cached_values / std::max<std::size_t>(table.features, 1) / wide * wide);
  for (std::size_t begin = first + 1; begin < n; begin += block) {
    const std::size_t end = std::min(n, begin + block);
    for (std::size_t i = first; i < last && i + 1 < end; ++i) {
      std::size_t j = std::max(begin, i + 1);
      Value* cell = cells + (i * n - i * (i + 1) / 2 + (j - i - 1));
      for (; j + wide <= end; j += wide, cell += wide) fill_pairs<M, Vec, groups>(table, i, j, cell, notes);
      for (; j + narrow <= end; j += narrow, cell += narrow) fill_pairs<M, Vec, 1>(table, i, j, cell, notes);
      for (; j < end; ++j, ++cell) fill_pairs<M, double, 1>(table, i, j, cell, notes);
    }
  }
  return notes;
}

template <class Value>
DistanceNotes fill_band(const Prepared& table, std::size_t first, std::size_t last, Value* cells) {
  switch (table.metric) {
    case Metric::euclidean: return fill_rows<Euclidean>(table, first, last, cells);
    case Metric::sqeuclidean: return fill_rows<SquaredEuclidean>(table, first, last, cells);
    case Metric::cityblock: return fill_rows<CityBlock>(table, first, last, cells);
    case Metric::chebyshev: return fill_rows<Chebyshev>(table, first, last, cells);
    case Metric::minkowski:
      // As SciPy: the exponents with a metric of their own take it.
      if (table.p == 1.0) return fill_rows<CityBlock>(table, first, last, cells);
      if (table.p == 2.0) return fill_rows<Euclidean>(table, first, last, cells);
      if (std::isinf(table.p)) return fill_rows<Chebyshev>(table, first, last, cells);
      return fill_rows<Minkowski>(table, first, last, cells);
    case Metric::cosine:
    case Metric::correlation: return fill_rows<Cosine>(table, first, last, cells);
    case Metric::canberra: return fill_rows<Canberra>(table, first, last, cells);
    case Metric::braycurtis: return fill_rows<BrayCurtis>(table, first, last, cells);
    case Metric::hamming: return fill_rows<Hamming>(table, first, last, cells);
    case Metric::jaccard: return fill_rows<Jaccard>(table, first, last, cells);
    case Metric::r_euclidean: return fill_rows<REuclidean>(table, first, last, cells);
    case Metric::r_maximum: return fill_rows<RMaximum>(table, first, last, cells);
    case Metric::r_manhattan: return fill_rows<RManhattan>(table, first, last, cells);
    case Metric::r_canberra: return fill_rows<RCanberra>(table, first, last, cells);
    case Metric::r_binary: return fill_rows<RBinary>(table, first, last, cells);
    case Metric::r_minkowski: return fill_rows<RMinkowski>(table, first, last, cells);
    case Metric::vegan_bray: return fill_rows<VeganBray>(table, first, last, cells);
  }
  return {};
}

}  // namespace

template <class Value>
DistanceNotes UPGMA_DISTANCE_BAND_ENTRY(const Prepared& table, std::size_t first, std::size_t last, Value* cells) {
  return fill_band(table, first, last, cells);
}

template DistanceNotes UPGMA_DISTANCE_BAND_ENTRY<float>(const Prepared&, std::size_t, std::size_t, float*);
template DistanceNotes UPGMA_DISTANCE_BAND_ENTRY<double>(const Prepared&, std::size_t, std::size_t, double*);

}  // namespace core::distance_detail
