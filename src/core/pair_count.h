#pragma once
// The number of things from the number of their pairs: a condensed vector
// of n things holds n(n - 1)/2 proximities.

#include <cmath>
#include <cstddef>

namespace core {

// n when `pairs` is n(n - 1)/2, else 0.
inline std::size_t count_of_pairs(std::size_t pairs) {
  const auto estimate = static_cast<std::size_t>(std::sqrt(2.0 * static_cast<double>(pairs)));
  for (std::size_t n = estimate; n <= estimate + 2; ++n) {
    const std::size_t of_n = n % 2 == 0 ? n / 2 * (n - 1) : (n - 1) / 2 * n;
    if (n >= 2 && of_n == pairs) return n;
  }
  return 0;
}

}  // namespace core
