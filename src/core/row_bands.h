#pragma once
// Work on the rows of the upper triangle shared among threads: the rows
// are cut into consecutive bands, each band's work writes only what
// belongs to its own rows, so the result is the same for every number of
// bands.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/fan_out.h"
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

// Runs work(first, last) for `bands` such bands, each on a thread of its
// own (the first on the calling thread); returns when all are done.
template <class Work>
void for_each_band(std::size_t count, unsigned bands, const Work& work) {
  if (bands <= 1) {
    work(std::size_t{0}, count);
    return;
  }
  fan_out(bands, [&](unsigned b) {
    const Band band = triangle_band(count, bands, b);
    work(band.first, band.last);
  });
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
inline constexpr unsigned most_threads_that_pay = 16;

// How many bands pay for a pass over the whole matrix of `count` things
// that a front end makes (the conversion of its array): threads pay only
// where the pass takes longer than starting them. `threads`: the most the
// caller allows (0: no limit).
inline unsigned bands_that_pay(std::size_t count, unsigned threads = 0) {
  constexpr std::size_t fewest_things = 2048;
  if (count < fewest_things) return 1;
  return threads_to_use(threads, most_threads_that_pay);
}

}  // namespace core
