#pragma once
// Work on many independent items (the data sets of one file) on threads:
// each thread takes the next item not yet taken, the results keep the
// items' order, and the first failure in that order is the one that comes
// out, as if the items had been done one after another.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/fan_out.h"

namespace tree {

// `work(i)` for i from 0 to count - 1 on at most `threads` threads (0: no
// limit, see core/fan_out.h); `done(finished)` is told, one call at a
// time, how many items are finished after each one.
template <class Result>
std::vector<Result> side_by_side(std::size_t count, unsigned threads, const std::function<Result(std::size_t)>& work,
                                 const std::function<void(std::size_t finished)>& done) {
  std::vector<std::optional<Result>> results(count);
  std::vector<std::exception_ptr> failures(count);
  std::atomic<std::size_t> next{0};
  std::mutex told;
  std::size_t finished = 0;
  auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        results[i].emplace(work(i));
      } catch (...) {
        failures[i] = std::current_exception();
      }
      const std::lock_guard<std::mutex> lock(told);
      done(++finished);
    }
  };
  const unsigned members = core::threads_to_use(threads, static_cast<unsigned>(std::min<std::size_t>(count, ~0u)));
  core::fan_out(members, [&](unsigned) { worker(); });
  std::vector<Result> ordered;
  ordered.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    ordered.push_back(std::move(*results[i]));
  }
  return ordered;
}

}  // namespace tree
