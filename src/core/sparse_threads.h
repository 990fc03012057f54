#pragma once
// The threads of the sparse loop's setting up and the caller's watch
// through it: the stages share their work through core::for_each_slice,
// and only the calling thread asks the watch, between its slices.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/fan_out.h"
#include "core/merge_step.h"
#include "core/thing_pairs.h"

namespace core {

// The caller's watch through the setting up and the merges: once it says
// stop, no thread takes another slice and the run ends with the steps it
// has.
class SparseStop {
 public:
  SparseStop(const MergeWatch& watch, std::size_t count)
      : watch_(watch), total_(static_cast<std::int32_t>(count > 0 ? count - 1 : 0)) {}
  // From the calling thread only.
  bool ask(std::int32_t done) {
    if (watch_ && !stopped() && !watch_(done, total_)) stopped_.store(true, std::memory_order_relaxed);
    return !stopped();
  }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Between two stages: whether the run ends there.
  bool ends_here() { return stopped() || !ask(0); }

 private:
  const MergeWatch& watch_;
  std::int32_t total_;
  std::atomic<bool> stopped_{false};
};

// work(first, last) on slices of the things [0, count), so that things of
// many pairs do not hold one thread back.
template <class Work>
void for_each_thing_slice(std::size_t count, unsigned threads, SparseStop& stop, const Work& work) {
  constexpr std::size_t slice = 4096;
  for_each_slice(count, slice, threads, work, [&stop] { return stop.ask(0); });
}

// work(block) on each block of a list of pairs.
template <class Value, class Work>
void for_each_pair_block(const ThingPairs<Value>& pairs, unsigned threads, SparseStop& stop, const Work& work) {
  for_each_slice(
      pairs.block_count(), 1, threads,
      [&work](std::size_t first, std::size_t last) {
        for (std::size_t b = first; b < last; ++b) work(b);
      },
      [&stop] { return stop.ask(0); });
}

}  // namespace core
