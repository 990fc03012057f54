// The cost of the tie rule `group` against `last`: the dense loop on a
// matrix of n things without ties (uniform floats) and one full of ties
// (whole numbers 0 to 9), in single precision, and the sparse loop on the
// pairs of such a matrix below a cutoff. Prints a Markdown table of the
// median of several runs of each, and the ratio.
//
//     upgma_tie_rule_bench [N ...]   (default: 2000 5000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/merge_loop.h"
#include "core/sparse_merge_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int runs = 5;

enum class Data { tie_free, ties };

core::ProximityMatrix matrix_of(std::size_t n, Data data) {
  std::mt19937 random(static_cast<std::uint32_t>(n));
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::uniform_int_distribution<int> digit(0, 9);
  core::ProximityMatrix matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = r + 1; c <= n; ++c) {
      matrix.at(r, c) = matrix.at(c, r) = data == Data::tie_free ? uniform(random) : static_cast<float>(digit(random));
    }
  }
  return matrix;
}

double median(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

double dense_seconds(const core::ProximityMatrix& matrix, core::TieRule rule) {
  std::vector<double> seconds;
  for (int r = 0; r < runs; ++r) {
    core::ProximityMatrix cells = matrix;
    const Clock::time_point start = Clock::now();
    const core::MergeRun run =
        core::run_merge_loop(cells, core::DataKind::dissimilarity, core::Limits::none, {}, {}, rule);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (run.steps.size() != matrix.count() - 1) std::abort();
  }
  return median(seconds);
}

// The pairs of `matrix` below `cutoff`.
double sparse_seconds(const core::ProximityMatrix& matrix, float cutoff, core::TieRule rule) {
  std::vector<double> seconds;
  for (int r = 0; r < runs; ++r) {
    core::ThingPairs<float> pairs;
    for (std::size_t a = 1; a <= matrix.count(); ++a) {
      for (std::size_t b = a + 1; b <= matrix.count(); ++b) {
        if (matrix.at(a, b) < cutoff) {
          pairs.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), matrix.at(a, b)});
        }
      }
    }
    const Clock::time_point start = Clock::now();
    const core::SparseRun<float> run = core::run_sparse_merge_loop(
        matrix.count(), std::move(pairs), cutoff, core::DataKind::dissimilarity, 1, std::pmr::get_default_resource(),
        rule);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (run.steps.size() != matrix.count() - 1) std::abort();
  }
  return median(seconds);
}

void row(const char* what, std::size_t n, double last, double group) {
  std::printf("| %s | %zu | %.3f | %.3f | %.2f |\n", what, n, last, group, group / last);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int a = 1; a < argc; ++a) sizes.push_back(std::strtoul(argv[a], nullptr, 10));
  if (sizes.empty()) sizes = {2000, 5000};
  std::printf("| data | things | last (s) | group (s) | group / last |\n|---|---|---|---|---|\n");
  for (const std::size_t n : sizes) {
    const core::ProximityMatrix tie_free = matrix_of(n, Data::tie_free);
    const core::ProximityMatrix ties = matrix_of(n, Data::ties);
    row("dense, no ties", n, dense_seconds(tie_free, core::TieRule::last), dense_seconds(tie_free, core::TieRule::group));
    row("dense, integers 0-9", n, dense_seconds(ties, core::TieRule::last), dense_seconds(ties, core::TieRule::group));
    row("pairs below 0.05, no ties", n, sparse_seconds(tie_free, 0.05f, core::TieRule::last),
        sparse_seconds(tie_free, 0.05f, core::TieRule::group));
    row("pairs below 2, integers 0-9", n, sparse_seconds(ties, 2.0f, core::TieRule::last),
        sparse_seconds(ties, 2.0f, core::TieRule::group));
    std::fflush(stdout);
  }
}
