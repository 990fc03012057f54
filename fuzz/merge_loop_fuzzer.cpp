// The merge loop against the loop as the algorithm is written
// (tests/support/literal_upgma.cpp), step by step and bit for bit: the
// input chooses the data kind, the limits, the number of threads (a team
// that shares the passes and walks even on these small matrices), whether
// the loop is told what inspect_off_diagonal found (as a caller that
// mirrored the matrix from one triangle) and, for a symmetric finite
// matrix, the condensed cells as well, and the cells, from a palette of
// ties, signed zeros, values at and beyond the start values, extremes,
// NaN and infinities, or as raw bits. Up to 100 things, so that the live
// groups are compacted several times.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "core/merge_loop.h"
#include "core/thread_team.h"
#include "support/literal_upgma.h"

namespace {

[[noreturn]] void broken(const char* what, std::size_t step) {
  std::fprintf(stderr, "broken promise: %s at step %zu\n", what, step);
  std::abort();
}

// The bytes of the input, taken from the front; zeros once they run out.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t next_word() {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word = word << 8 | next();
    return word;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float palette[] = {0.0f,        -0.0f,       1.0f,       2.0f,      3.0f,          0.5f,
                             -10000.0f,   -10000.5f,   1000000.0f, 1000000.5f, 3.4028235e38f, -3.4028235e38f,
                             1e-45f,      infinity,    -infinity,  std::numeric_limits<float>::quiet_NaN()};

float cell_value(Bytes& bytes, bool raw) {
  const std::uint8_t pick = bytes.next();
  if (raw && pick >= 0xF0) return std::bit_cast<float>(bytes.next_word());
  return palette[pick % std::size(palette)];
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

void expect_steps(const core::MergeRun& run, const core::MergeRun& expected) {
  if (run.stuck_merge != expected.stuck_merge) broken("another stuck merge", 0);
  if (run.steps.size() != expected.steps.size()) broken("another number of steps", 0);
  for (std::size_t s = 0; s < run.steps.size(); ++s) {
    const core::MergeStep& a = run.steps[s];
    const core::MergeStep& b = expected.steps[s];
    if (a.keep_label != b.keep_label || a.drop_label != b.drop_label || a.new_size != b.new_size ||
        a.merge_number != b.merge_number) {
      broken("another pair", s + 1);
    }
    if (!same_bits(a.merge_value, b.merge_value) && !(std::isnan(a.merge_value) && std::isnan(b.merge_value))) {
      broken("another merge value", s + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const std::uint8_t settings = bytes.next();
  const core::DataKind kind = settings & 1 ? core::DataKind::similarity : core::DataKind::dissimilarity;
  const core::Limits limits = settings & 2 ? core::Limits::legacy : core::Limits::none;
  const bool symmetric = (settings & 4) != 0;
  const bool told = (settings & 8) != 0;  // the symmetric shortcut: the loop is told what it would find
  const bool raw = (settings & 16) != 0;
  const unsigned threads = 1 + (settings >> 5) % 4;
  const std::size_t n = 2 + bytes.next() % 99;

  core::ProximityMatrix matrix(n);
  for (std::size_t r = 1; r <= n; ++r) {
    for (std::size_t c = symmetric ? r : 1; c <= n; ++c) {
      matrix.at(r, c) = cell_value(bytes, raw);
      if (symmetric) matrix.at(c, r) = matrix.at(r, c);
    }
  }
  const core::MergeRun expected = literal::run_merge_loop(matrix, kind, limits);
  // Threads on matrices this small: the team shares every pass and walk.
  core::LoopThreads loop_threads(threads);
  loop_threads.fewest_shared_rows = 8;
  core::ThreadTeam team(threads);
  const core::OffDiagonal cells = core::inspect_off_diagonal(matrix, threads > 1 ? &team : nullptr);
  if (symmetric && !cells.symmetric_bit_for_bit) broken("a mirrored matrix found not symmetric", 0);
  core::ProximityMatrix working = matrix;
  expect_steps(told ? core::run_merge_loop(working, kind, limits, cells, loop_threads)
                    : core::run_merge_loop(working, kind, limits, loop_threads),
               expected);
  if (symmetric && cells.finite) {
    std::vector<float> condensed;
    for (std::size_t r = 1; r <= n; ++r) {
      for (std::size_t c = r + 1; c <= n; ++c) condensed.push_back(matrix.at(r, c));
    }
    expect_steps(core::run_merge_loop_on_condensed(std::span<float>(condensed), n, kind, limits, loop_threads), expected);
  }
  return 0;
}
