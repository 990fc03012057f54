/*
 * Performs average-linkage merging on a private copy of the matrix and returns one step per merge.
 * run_merge_loop fills the storage, then for each merge calls search for the pair, merge to fold
 * the second group into the first, and closes the gap in the labels. The storage count still
 * includes the absorbed group during merge and the label shift, so it drops last.
 */
#include "support/literal_upgma.h"

#include <limits>
#include <type_traits>
#include <vector>

namespace literal {
namespace {

// The working storage: cells (r, c) from 1, the group count shrinking.
template <class Value>
struct Storage {
  // Set to N + 1, so row 0 and column 0 lie unused and indices match the numbering from 1.
  std::size_t stride;
  std::vector<Value> cells;
  std::vector<std::int32_t> size, label;
  std::size_t count;
  Value& at(std::size_t r, std::size_t c) { return cells[r * stride + c]; }
};

template <class Value>
struct Pair {
  std::size_t keep = 0, drop = 0;
  Value value = 0;
  bool taken = false;
};

template <class Value>
Pair<Value> search(Storage<Value>& s, core::DataKind kind, core::Limits limits) {
  constexpr Value infinity = std::numeric_limits<Value>::infinity();
  const bool legacy = limits == core::Limits::legacy;
  Pair<Value> pair;
  if (kind == core::DataKind::similarity) {
    pair.value = legacy ? Value{-10000} : -infinity;
    for (std::size_t r = 1; r + 1 <= s.count; ++r) {
      for (std::size_t c = r + 1; c <= s.count; ++c) {
        // Negated so that a NaN difference counts as a hit: a NaN cell is taken, and so is the
        // cell scanned after it. An equal value also replaces the pair found earlier.
        if (!(static_cast<double>(pair.value) - static_cast<double>(s.at(r, c)) > 0.0)) pair = {r, c, s.at(r, c), true};
      }
    }
  } else {
    pair.value = legacy ? Value{1000000} : infinity;
    for (std::size_t r = 1; r + 1 <= s.count; ++r) {
      for (std::size_t c = r + 1; c <= s.count; ++c) {
        // An equal value wins, so the last tied pair in scan order is chosen; a NaN cell fails the
        // test and is skipped.
        if (static_cast<double>(pair.value) - static_cast<double>(s.at(r, c)) >= 0.0) pair = {r, c, s.at(r, c), true};
      }
    }
  }
  return pair;
}

template <class Value>
void merge(Storage<Value>& s, std::size_t i, std::size_t j) {
  const std::size_t n = s.count;
  const double si = s.size[i], sj = s.size[j];
  for (std::size_t k = 1; k <= n; ++k) {
    const Value a = s.at(k, i), b = s.at(k, j);
    // Weighting and dividing can round equal doubles away from their common value, so that value
    // is kept directly.
    const bool equal_doubles = std::is_same_v<Value, double> && a == b;
    const double average = (si * static_cast<double>(a) + sj * static_cast<double>(b)) / (si + sj);
    s.at(k, i) = equal_doubles ? a : static_cast<Value>(average);
    s.at(i, k) = s.at(k, i);
  }
  s.size[i] += s.size[j];
  for (std::size_t a = 1; a <= n; ++a) {
    for (std::size_t b = j; b + 1 <= n; ++b) s.at(a, b) = s.at(a, b + 1);
  }
  for (std::size_t a = j; a + 1 <= n; ++a) {
    for (std::size_t b = 1; b <= n; ++b) s.at(a, b) = s.at(a + 1, b);
  }
  for (std::size_t a = j; a + 1 <= n; ++a) s.size[a] = s.size[a + 1];
}

}  // namespace

template <class Value>
core::MergeRun run_merge_loop(const core::BasicProximityMatrix<Value>& matrix, core::DataKind kind,
                              core::Limits limits) {
  const std::size_t n = matrix.count();
  Storage<Value> s{n + 1, std::vector<Value>((n + 1) * (n + 1)), std::vector<std::int32_t>(n + 1, 1),
                   std::vector<std::int32_t>(n + 1), n};
  for (std::size_t r = 1; r <= n; ++r) {
    s.label[r] = static_cast<std::int32_t>(r);
    for (std::size_t c = 1; c <= n; ++c) s.at(r, c) = matrix.at(r, c);
  }
  core::MergeRun run;
  for (std::int32_t number = 1; static_cast<std::size_t>(number) + 1 <= n; ++number) {
    const Pair<Value> pair = search(s, kind, limits);
    if (!pair.taken) {
      run.stuck_merge = number;
      return run;
    }
    merge(s, pair.keep, pair.drop);
    // Follows merge, so the size is that of the joined group, and precedes the label shift, so the
    // dropped label is still there.
    run.steps.push_back({s.label[pair.keep], s.label[pair.drop], s.size[pair.keep], number, pair.value});
    for (std::size_t r = pair.drop; r + 1 <= s.count; ++r) s.label[r] = s.label[r + 1];
    --s.count;
  }
  return run;
}

template core::MergeRun run_merge_loop(const core::ProximityMatrix&, core::DataKind, core::Limits);
template core::MergeRun run_merge_loop(const core::DoubleProximityMatrix&, core::DataKind, core::Limits);

}  // namespace literal
