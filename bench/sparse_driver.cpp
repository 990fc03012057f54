// Times the sparse merge loop alone on the pairs of a pairs file (such as
// bench/sparse.py writes): the file is read once, outside the timing, and
// each run clusters a fresh copy of its pairs. Prints, for the best run,
// the setting up (from the call up to the first merge: the counts, the
// lists, the check for pairs given twice, the row bests) and the merges,
// in seconds, and the process's peak memory.
//
//     upgma_sparse_driver PAIRS_FILE CUTOFF THREADS [REPEATS] [huge]
//
// `huge`: the lists on huge pages, as upgma-tree asks for them; by default
// the standard resource, as the Python module and the R package give.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory_resource>
#include <string>

#include "core/sparse_merge_loop.h"
#include "io/pairs_file.h"
#include "system/huge_page_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PAIRS_FILE CUTOFF THREADS [REPEATS] [huge]\n", argv[0]);
    return 2;
  }
  const float cutoff = std::strtof(argv[2], nullptr);
  const auto threads = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
  const long repeats = argc > 4 ? std::atol(argv[4]) : 3;
  std::pmr::memory_resource* const memory = argc > 5 && std::string(argv[5]) == "huge"
                                                ? static_cast<std::pmr::memory_resource*>(&os::huge_page_memory())
                                                : std::pmr::get_default_resource();
  const io::PairsFile<float> file = io::read_pairs_file<float>(argv[1], std::nullopt);
  const std::size_t things = file.names.size() - 1;
  double best_setup = std::numeric_limits<double>::infinity(), best_merges = best_setup, best_total = best_setup;
  for (long r = 0; r < repeats; ++r) {
    core::ThingPairs<float> pairs;
    for (std::size_t i = 0; i < file.pairs.size(); ++i) pairs.push_back(file.pairs[i]);
    const Clock::time_point start = Clock::now();
    Clock::time_point first_merge = start;
    // The loop asks with 0 done through the setting up and once more
    // just before its first merge.
    const core::MergeWatch watch = [&](std::int32_t done, std::int32_t) {
      if (done == 0) first_merge = Clock::now();
      return true;
    };
    const core::SparseRun<float> run = core::run_sparse_merge_loop(things, std::move(pairs), cutoff,
                                                                   core::DataKind::dissimilarity, threads, memory,
                                                                   core::TieRule::last, watch);
    const Clock::time_point end = Clock::now();
    if (run.steps.size() + 1 != things) {
      std::fprintf(stderr, "%zu merges of %zu things\n", run.steps.size(), things);
      return 1;
    }
    best_setup = std::min(best_setup, seconds_between(start, first_merge));
    best_merges = std::min(best_merges, seconds_between(first_merge, end));
    best_total = std::min(best_total, seconds_between(start, end));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("things %zu pairs %zu threads %u setup %.4f merges %.4f total %.4f peak_kib %ld\n", things,
              file.pairs.size(), threads, best_setup, best_merges, best_total, usage.ru_maxrss);
}
