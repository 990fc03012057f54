#pragma once
// Work on many independent items (the data sets of one file) on all cores:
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
#include <system_error>
#include <thread>
#include <vector>

namespace tree {

// `work(i)` for i from 0 to count - 1 on at most `threads` threads (0: one
// a core); `done(finished)` is told, one call at a time, how many items are
// finished after each one.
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
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t members = std::min<std::size_t>(count, threads != 0 ? threads : cores);
  std::vector<std::thread> team;
  for (std::size_t t = 1; t < members; ++t) {
    try {
      team.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // the system starts no more: the threads there are do the work
    }
  }
  worker();
  for (std::thread& member : team) member.join();
  std::vector<Result> ordered;
  ordered.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
    ordered.push_back(std::move(*results[i]));
  }
  return ordered;
}

}  // namespace tree
