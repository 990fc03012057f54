#pragma once
// Work on the rows of the upper triangle shared among threads: the rows
// are cut into consecutive bands, each band's work writes only what
// belongs to its own rows, so the result is the same for every number of
// bands.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "core/rounding.h"

namespace core {

// Runs work(first, last) for `bands` consecutive bands of the rows 0 to
// count - 1 that hold about as many cells above the diagonal each (row r
// holds count - r - 1): the first band on the calling thread, the others
// on threads of their own, or on the calling thread when no thread can be
// started. Returns when all are done.
template <class Work>
void for_each_band(std::size_t count, unsigned bands, const Work& work) {
  if (bands <= 1) {
    work(0, count);
    return;
  }
  std::vector<std::size_t> bounds;
  for (unsigned b = 0; b <= bands; ++b) {
    const double share = static_cast<double>(b) / bands;
    bounds.push_back(b == bands ? count
                                : static_cast<std::size_t>(static_cast<double>(count) * (1.0 - std::sqrt(1.0 - share))));
  }
  std::vector<std::thread> helpers;
  for (unsigned b = 1; b < bands; ++b) {
    try {
      // A thread starts with the default rounding; the work sets its own.
      helpers.emplace_back([&work, first = bounds[b], last = bounds[b + 1]] {
        const NearestRounding rounding;
        work(first, last);
      });
    } catch (const std::system_error&) {
      work(bounds[b], bounds[b + 1]);
    }
  }
  work(bounds[0], bounds[1]);
  for (std::thread& helper : helpers) helper.join();
}

// How many bands pay for a pass over the whole matrix of `count` things:
// threads pay only where the pass takes longer than starting them, and
// stop paying once the memory is busy.
inline unsigned bands_that_pay(std::size_t count) {
  constexpr std::size_t fewest_things = 2048;
  constexpr unsigned most_bands = 4;
  if (count < fewest_things) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, most_bands);
}

}  // namespace core
