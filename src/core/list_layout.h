#pragma once
// The sparse loop's lists as the pairs first lay them out: each thing's
// list in a span of its own, every entry with its twin, the place of the
// same pair in the other thing's list. Laid out on threads that each take
// blocks of pairs or slices of things, so that no table grows with the
// threads times the things.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/data_kind.h"
#include "core/list_entry.h"
#include "core/list_space.h"
#include "core/sparse_merge_loop.h"
#include "core/sparse_threads.h"
#include "core/thing_pairs.h"

namespace core {

// Where each thing's list stands as the pairs are laid out: the pairs
// within the cutoff from the start of its span, those beyond it from the
// end, so that the loop sees the first ones only.
struct ListLayout {
  std::vector<std::uint64_t> start;   // by position, and the total at the end
  std::vector<std::uint32_t> within;  // by position: the thing's pairs within the cutoff
  std::size_t with_itself = 0;
  std::size_t beyond = 0;  // pair entries beyond the cutoff, twice the pairs
  std::uint32_t room(std::size_t p) const { return static_cast<std::uint32_t>(start[p + 1] - start[p]); }
};

// The lists as the loop takes them: the entries of each within the cutoff
// from the start of its span, each with its twin.
template <class Value>
struct LaidOutLists {
  Neighbour<Value>* entries = nullptr;
  ListLayout layout;  // `within` is what each list holds
};

// What the pairs came to: the lists, and what the pairs given note.
template <class Value>
struct ListsOfPairs {
  LaidOutLists<Value> lists;
  PairsNote note;
  std::optional<ConflictingPair> conflict;  // when set, the lists are not for use
};

// Lays the pairs out in the lists of their things, in the first chunk of
// `space`, each pair once however often it is given. Throws
// std::invalid_argument for a thing out of range or a value that is not
// finite. When `stop` says stop (it is asked between the stages), returns
// what it has made.
template <class Value>
ListsOfPairs<Value> lay_out_lists(std::size_t count, const ThingPairs<Value>& pairs, Value cutoff, DataKind kind,
                                  unsigned threads, SparseStop& stop, ListSpace<Value>& space);

extern template ListsOfPairs<float> lay_out_lists(std::size_t, const ThingPairs<float>&, float, DataKind, unsigned,
                                                  SparseStop&, ListSpace<float>&);
extern template ListsOfPairs<double> lay_out_lists(std::size_t, const ThingPairs<double>&, double, DataKind,
                                                   unsigned, SparseStop&, ListSpace<double>&);

}  // namespace core
