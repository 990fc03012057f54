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
#include "core/thread_team.h"

namespace core {

// Band `band` of `bands` consecutive bands of the rows 0 to count - 1 that
// hold about as many cells above the diagonal each (row r holds
// count - r - 1).
inline Band triangle_band(std::size_t count, std::size_t bands, std::size_t band) {
  auto bound = [&](std::size_t b) {
    const double share = static_cast<double>(b) / static_cast<double>(bands);
    return b == bands ? count : static_cast<std::size_t>(static_cast<double>(count) * (1.0 - std::sqrt(1.0 - share)));
  };
  return {bound(band), bound(band + 1)};
}

// Runs work(first, last) for `bands` such bands: the first band on the
// calling thread, the others on threads of their own, or on the calling
// thread when no thread can be started. Returns when all are done.
template <class Work>
void for_each_band(std::size_t count, unsigned bands, const Work& work) {
  if (bands <= 1) {
    work(0, count);
    return;
  }
  std::vector<std::thread> helpers;
  for (unsigned b = 1; b < bands; ++b) {
    const Band band = triangle_band(count, bands, b);
    try {
      // A thread starts with the default rounding; the work sets its own.
      helpers.emplace_back([&work, band] {
        const NearestRounding rounding;
        work(band.first, band.last);
      });
    } catch (const std::system_error&) {
      work(band.first, band.last);
    }
  }
  const Band first = triangle_band(count, bands, 0);
  work(first.first, first.last);
  for (std::thread& helper : helpers) helper.join();
}

// The same on the members of a team (none: all on the calling thread).
template <class Work>
void for_each_band(std::size_t count, ThreadTeam* team, const Work& work) {
  if (team == nullptr) {
    work(std::size_t{0}, count);
    return;
  }
  const std::size_t bands = team->parts();
  team->run(bands, [&](std::size_t part) {
    const Band band = triangle_band(count, bands, part);
    work(band.first, band.last);
  });
}

// How many threads pay for the passes of a run on a matrix of thousands
// of things: the walks down the columns wait on memory, and more threads
// keep more of it busy until the memory itself is (on a machine of 15
// cores every core still paid a little).
inline unsigned threads_that_pay() {
  constexpr unsigned most_threads = 16;
  return std::clamp(std::thread::hardware_concurrency(), 1u, most_threads);
}

// How many bands pay for a pass over the whole matrix of `count` things
// that a front end makes (the conversion of its array): threads pay only
// where the pass takes longer than starting them. `threads`: the most the
// caller allows (0: as many as pay).
inline unsigned bands_that_pay(std::size_t count, unsigned threads = 0) {
  constexpr std::size_t fewest_things = 2048;
  if (count < fewest_things) return 1;
  return threads != 0 ? threads : threads_that_pay();
}

}  // namespace core
