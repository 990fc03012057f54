#pragma once
// The one way the core and the readers share work among threads.
//
// "threads" means the same everywhere: the most threads a stage may use.
// A front end resolves "as many as pay" (0, None, no setting) to the CPUs
// the process may use (os::usable_cpus) and hands that count down; a stage
// then takes at most what its work pays for. Each stage's work is cut so
// that its result does not depend on how many threads ran it, nor on
// which thread ran which piece.
//
// Failures: a member whose work throws (std::bad_alloc, a reader's error)
// stops the stage, and the first failure in member order comes out of the
// fan-out on the calling thread once every member is done, so that the
// front end reports it in its own words; no exception ever leaves a
// thread. A thread the system cannot start is no failure: its share runs
// on the calling thread, and the result is the same.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "core/rounding.h"

namespace core {

// The threads a stage uses: at most `threads` (0: the caller gave no
// limit, then the threads the machine runs at once), at most `pays`, at
// least 1.
inline unsigned threads_to_use(unsigned threads, unsigned pays = ~0u) {
  const unsigned most = threads != 0 ? threads : std::thread::hardware_concurrency();
  return std::max(1u, std::min(most, pays));
}

// Runs work(member) for every member from 0 to members - 1: member 0 on
// the calling thread, each other on a thread of its own. Returns when all
// are done; rethrows the first failure in member order.
template <class Work>
void fan_out(unsigned members, const Work& work) {
  std::vector<std::exception_ptr> failures(std::max(1u, members));
  auto member = [&work, &failures](unsigned m) {
    try {
      const NearestRounding rounding;  // a thread starts with the default rounding
      work(m);
    } catch (...) {
      failures[m] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  std::vector<unsigned> not_started;
  for (unsigned m = 1; m < members; ++m) {
    try {
      helpers.emplace_back(member, m);
    } catch (const std::system_error&) {
      not_started.push_back(m);
    } catch (const std::bad_alloc&) {
      not_started.push_back(m);
    }
  }
  member(0);
  for (const unsigned m : not_started) member(m);
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Runs work(first, last) on consecutive slices of [0, count), `slice`
// items each, taken by at most `threads` threads as they come free, so
// that slices of more work do not hold one thread back. Each slice's work
// must write only what belongs to its items. `keep_going()` is asked on
// the calling thread after each slice it ran (a front end's watch may need
// that thread); once it says no, or after a failure, no slice is taken any
// more.
template <class Work, class KeepGoing>
void for_each_slice(std::size_t count, std::size_t slice, unsigned threads, const Work& work,
                    const KeepGoing& keep_going) {
  std::atomic<std::size_t> next{0};
  const auto members = static_cast<unsigned>(std::min<std::size_t>(threads_to_use(threads), (count + slice - 1) / slice));
  fan_out(std::max(1u, members), [&](unsigned member) {
    try {
      for (std::size_t first; (first = next.fetch_add(slice)) < count;) {
        work(first, std::min(count, first + slice));
        if (member == 0 && !keep_going()) next = count;
      }
    } catch (...) {
      next = count;
      throw;
    }
  });
}

template <class Work>
void for_each_slice(std::size_t count, std::size_t slice, unsigned threads, const Work& work) {
  for_each_slice(count, slice, threads, work, [] { return true; });
}

}  // namespace core
