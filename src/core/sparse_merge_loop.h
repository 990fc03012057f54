#pragma once
// The merge loop on proximities given as pairs below a cutoff.
//
// The meaning: every pair of things that the input does not hold stands at
// the cutoff psi, and the result is the run of the dense merge loop on the
// full matrix so filled, step for step and bit for bit. The loop never
// holds that matrix: each group keeps the groups it shares at least one
// given pair with, and the value of each such group pair as the dense loop
// stores it. A group pair with no given pair between them holds psi
// exactly in the dense loop too: in single precision sizes times psi are
// exact in double, and in double precision the average of two equal cells
// is that value, so the average of psi and psi is psi.
//
// Values averaged from given values and psi stay on the near side of psi
// or reach it, never pass it. So while the best stored value is nearer
// than psi it is also the dense loop's best, and the tie rule (the last
// pair in scan order: the largest smaller label, then the largest larger
// label) is the rule among stored pairs. Once none is nearer, every cell
// of the dense matrix holds psi, and the dense loop joins the last two
// live groups again and again: the merges at psi that make the tree whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <vector>

#include "core/data_kind.h"
#include "core/merge_step.h"
#include "core/thing_pairs.h"
#include "core/tie_rule.h"

namespace core {

// What the pairs given came to.
struct PairsNote {
  std::size_t within_cutoff = 0;   // distinct pairs the loop uses
  std::size_t beyond_cutoff = 0;   // distinct pairs at the cutoff or beyond it, left out
  std::size_t repeated = 0;        // pairs given again with the same value (the other triangle)
  std::size_t with_itself = 0;     // pairs of a thing with itself, which no merge reads
};

// The same pair of things given twice with two values: the places of the
// two in the input, counted from 0.
struct ConflictingPair {
  std::size_t first_index;
  std::size_t second_index;
};

template <class Value>
struct SparseRun {
  std::vector<MergeStep> steps;  // the N - 1 merges, merge 1 first
  // The first merge whose two groups hold a pair of things that the input
  // left out, from 1; 0 when every merge joins groups whose pairs were all
  // given. Its value is the certain height: below it the tree does not
  // depend on the values of the pairs left out, whatever they are beyond
  // the cutoff.
  std::int32_t certain_merge = 0;
  PairsNote note;
  std::optional<ConflictingPair> conflict;  // when set, no merge was made
  // Under TieRule::group, the groups of three or more parts joined at once.
  std::vector<JoinedGroup> joined;
  // Whether the watch stopped the run: `steps` holds the merges made.
  bool stopped = false;
};

// The cutoff as the sparse loop takes it, in the precision of the cells.
// In single precision psi stays psi through every average of psi and psi
// (sizes times a float are exact in double); in double precision the
// dense loop's average of two equal cells is that value.
template <class Value>
Value sparse_cutoff(double cutoff) {
  return static_cast<Value>(cutoff);
}

// Whether a value lies beyond the cutoff (at it, or farther): such a pair
// is left out.
template <class Value>
bool beyond_cutoff(Value value, Value cutoff, DataKind kind) {
  return kind == DataKind::dissimilarity ? !(value < cutoff) : !(value > cutoff);
}

// The similarity of a thing to itself when none is given, as of the full
// matrix the similarity pairs describe: 1, unless a pair within the cutoff,
// or the cutoff that stands for the pairs left out, exceeds it, then the
// largest of them.
template <class Value>
Value default_self_similarity(const ThingPairs<Value>& pairs, Value cutoff) {
  Value largest = std::max(Value{1}, cutoff);
  for (std::size_t b = 0; b < pairs.block_count(); ++b) {
    const ThingPair<Value>* const block = pairs.block(b);
    for (std::size_t i = 0; i < pairs.pairs_in_block(b); ++i) {
      const ThingPair<Value>& pair = block[i];
      if (pair.first != pair.second && !beyond_cutoff(pair.value, cutoff, DataKind::similarity)) {
        largest = std::max(largest, pair.value);
      }
    }
  }
  return largest;
}

// The bytes the loop takes for `count` things and `pairs` pairs given, its
// need stated before any of it is asked for: for each thing its list's
// place, its group, its leaf of the tournament and its merge; for each pair
// its two entries, once laid out and once more as joined lists are made,
// and the pair itself while it is laid out. It grows with the things and
// the pairs alone, whatever the threads.
template <class Value>
std::uint64_t sparse_loop_bytes(std::size_t count, std::size_t pairs);

extern template std::uint64_t sparse_loop_bytes<float>(std::size_t, std::size_t);
extern template std::uint64_t sparse_loop_bytes<double>(std::size_t, std::size_t);

// Clusters things 1 to `count` from `pairs` (finite values, things within
// 1 to count, in either order; the list is consumed) with every other pair
// at `cutoff` (finite).
// The cells are floats or doubles, as the dense loop's.
// At most `threads` threads share the setting up (0: no limit, see
// core/fan_out.h); every number gives the same run. `watch` is asked,
// from the calling thread, through the setting up and after every merge;
// when it says stop, the run ends there (stopped, with the merges made). The lists of the groups, the loop's
// large tables, take their memory from `memory` (a caller may give one
// that asks the system for large pages: the loop goes from list to list
// all over it). Throws std::invalid_argument for a thing out of range, a
// value or cutoff that is not finite, or more things than the exact
// averages allow (2^29). Under TieRule::group the run is that of the dense
// loop's group rule on the filled matrix: every pair at the best value,
// the cutoff too, joins at once.
template <class Value>
SparseRun<Value> run_sparse_merge_loop(std::size_t count, ThingPairs<Value>&& pairs, Value cutoff, DataKind kind,
                                      unsigned threads = 0,
                                      std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
                                      TieRule rule = TieRule::last, const MergeWatch& watch = {});

extern template SparseRun<float> run_sparse_merge_loop(std::size_t, ThingPairs<float>&&, float, DataKind, unsigned,
                                                       std::pmr::memory_resource*, TieRule, const MergeWatch&);
extern template SparseRun<double> run_sparse_merge_loop(std::size_t, ThingPairs<double>&&, double, DataKind,
                                                        unsigned, std::pmr::memory_resource*, TieRule,
                                                        const MergeWatch&);

}  // namespace core
