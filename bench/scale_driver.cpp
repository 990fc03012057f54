// Times the clustering core on one matrix, for bench/scale.py.
//
//   upgma_scale_driver CELLS N dis|sim REPEATS [HEIGHTS]
//
// CELLS holds the N(N-1)/2 cells above the diagonal, row by row, as
// float32 in the machine's byte order (the condensed form the peers take,
// rounded to single precision); the lower triangle mirrors them and the
// diagonal is 0. The matrix is built REPEATS times, and each time only
// run_merge_loop is timed, without limits. Prints one line: the least
// seconds it took, the peak resident memory beyond what the process held
// before the matrix was first built (KiB, the matrix included), the
// number of merges, the column cells walked and the threads used. HEIGHTS, when given, receives the merge values as
// float32, merge 1 first. The environment variable SCALE_THREADS, when
// set, is the number of threads the core is given (else it chooses). The
// line also gives the cells of the joined columns the merges walked down
// and the threads the core used. SCALE_PRECISION=double makes the cells
// doubles, CELLS then holding float64.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/merge_loop.h"

namespace {

// A line of /proc/self/status in KiB: VmRSS (resident now) or VmHWM (its
// peak). Not getrusage: its peak can be that of the process before exec.
long status_kib(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kib = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') kib = std::atol(line + length + 1);
  }
  std::fclose(status);
  return kib;
}

// Fills the upper triangle from the file row by row, then mirrors it.
template <class Value>
bool read_condensed(const char* path, core::BasicProximityMatrix<Value>& matrix) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const std::size_t n = matrix.count();
  bool complete = true;
  for (std::size_t r = 1; r <= n && complete; ++r) {
    matrix.at(r, r) = 0;
    if (r < n) complete = std::fread(&matrix.at(r, r + 1), sizeof(Value), n - r, file) == n - r;
  }
  std::fclose(file);
  constexpr std::size_t tile = 64;  // mirrored tile by tile, for the cache
  for (std::size_t r0 = 1; r0 <= n; r0 += tile) {
    for (std::size_t c0 = r0; c0 <= n; c0 += tile) {
      for (std::size_t r = r0; r < r0 + tile && r <= n; ++r) {
        for (std::size_t c = c0 > r ? c0 : r + 1; c < c0 + tile && c <= n; ++c) matrix.at(c, r) = matrix.at(r, c);
      }
    }
  }
  return complete;
}

// The cells of the two joined columns that the merges walk down: for each
// merge the kept group's position and the dropped one's (the rows above
// each), positions as the core's table holds them, which moves its live
// groups together once half of its positions are out of use.
double column_cells_walked(std::size_t n, const std::vector<core::MergeStep>& steps) {
  // Over the labels of the groups that had a position at the last move: a
  // position is the number of such labels below the group's own.
  std::vector<int> tree(n + 1, 0);
  auto add = [&](std::size_t label, int amount) {
    for (; label <= n; label += label & (~label + 1)) tree[label] += amount;
  };
  auto below = [&](std::size_t label) {
    long count = 0;
    for (--label; label > 0; label -= label & (~label + 1)) count += tree[label];
    return count;
  };
  for (std::size_t label = 1; label <= n; ++label) add(label, 1);
  std::vector<std::size_t> out_of_use;
  std::size_t width = n, live = n;
  double cells = 0;
  for (const core::MergeStep& step : steps) {
    const auto keep = static_cast<std::size_t>(step.keep_label), drop = static_cast<std::size_t>(step.drop_label);
    cells += static_cast<double>(below(keep) + below(drop));
    out_of_use.push_back(drop);
    --live;
    if (width >= 32 && 2 * live <= width) {
      for (const std::size_t label : out_of_use) add(label, -1);
      out_of_use.clear();
      width = live;
    }
  }
  return cells;
}

}  // namespace

template <class Value>
int time_merge_loop(char** argv, int argc, std::size_t n, core::DataKind kind, long repeats, unsigned threads);

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s CELLS N dis|sim REPEATS [HEIGHTS]\n", argv[0]);
    return 2;
  }
  const std::size_t n = std::strtoul(argv[2], nullptr, 10);
  const std::string kind_name = argv[3];
  const core::DataKind kind = kind_name == "dis" ? core::DataKind::dissimilarity : core::DataKind::similarity;
  const long repeats = std::atol(argv[4]);
  const char* threads_text = std::getenv("SCALE_THREADS");
  const auto threads = static_cast<unsigned>(threads_text != nullptr ? std::atoi(threads_text) : 0);
  const char* precision = std::getenv("SCALE_PRECISION");
  if (precision != nullptr && std::string(precision) == "double") {
    return time_merge_loop<double>(argv, argc, n, kind, repeats, threads);
  }
  return time_merge_loop<float>(argv, argc, n, kind, repeats, threads);
}

// Clusters the matrix of CELLS `repeats` times; prints the line and writes
// the heights.
template <class Value>
int time_merge_loop(char** argv, int argc, std::size_t n, core::DataKind kind, long repeats, unsigned threads) {
  const long before_kib = status_kib("VmRSS");
  auto matrix = core::BasicProximityMatrix<Value>::for_overwrite(n);
  core::MergeRun run;
  double least_seconds = 0;
  for (long repeat = 0; repeat < repeats; ++repeat) {
    if (!read_condensed(argv[1], matrix)) {
      std::fprintf(stderr, "%s: cannot read %zu cells\n", argv[1], n * (n - 1) / 2);
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    run = core::run_merge_loop(matrix, kind, core::Limits::none, threads);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (repeat == 0 || seconds.count() < least_seconds) least_seconds = seconds.count();
  }
  const long extra_kib = status_kib("VmHWM") - before_kib;

  if (argc == 6) {
    std::vector<float> values;
    for (const core::MergeStep& step : run.steps) values.push_back(static_cast<float>(step.merge_value));
    std::FILE* heights = std::fopen(argv[5], "wb");
    if (heights == nullptr) return 1;
    const bool written = std::fwrite(values.data(), sizeof(float), values.size(), heights) == values.size();
    if (std::fclose(heights) != 0 || !written) return 1;
  }
  std::printf("%.6f %ld %zu %.0f %u\n", least_seconds, extra_kib, run.steps.size(), column_cells_walked(n, run.steps),
              run.threads);
  return run.stuck_merge == 0 ? 0 : 1;
}
