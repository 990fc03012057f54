#include "core/list_layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

#include "core/named_once.h"

namespace core {
namespace {

// Whether the blocks of `pairs` are shared by several threads, whose
// counts into one table then need atomic adds; one thread's need not.
template <class Value>
bool blocks_shared(const ThingPairs<Value>& pairs, unsigned threads) {
  return std::min<std::size_t>(threads_to_use(threads), pairs.block_count()) > 1;
}

// Adds one to a count of a table and returns the count before.
std::uint32_t add_one(std::vector<std::uint32_t>& counts, std::size_t p, bool shared) {
  if (!shared) return counts[p]++;
  return std::atomic_ref<std::uint32_t>(counts[p]).fetch_add(1, std::memory_order_relaxed);
}

// Counts each thing's pairs, within the cutoff and beyond it, on threads
// that each count blocks of pairs into the one table of counts (whatever
// the threads, the counts are sums, and the table is as long as the
// things, not as the things times the threads).
template <class Value>
ListLayout count_pairs(std::size_t count, const ThingPairs<Value>& pairs, Value cutoff, DataKind kind,
                       unsigned threads, SparseStop& stop) {
  ListLayout layout;
  layout.within.assign(count, 0);
  std::vector<std::uint32_t> all(count, 0);
  const bool shared = blocks_shared(pairs, threads);
  std::atomic<std::size_t> with_itself{0};
  std::atomic<bool> out_of_range{false};
  for_each_pair_block(pairs, threads, stop, [&](std::size_t b) {
    const ThingPair<Value>* const block = pairs.block(b);
    std::size_t with_itself_here = 0;
    for (std::size_t i = 0; i < pairs.pairs_in_block(b); ++i) {
      const ThingPair<Value>& pair = block[i];
      if (pair.first < 1 || pair.second < 1 || static_cast<std::size_t>(pair.first) > count ||
          static_cast<std::size_t>(pair.second) > count || !std::isfinite(pair.value)) {
        out_of_range = true;
        continue;
      }
      if (pair.first == pair.second) {
        ++with_itself_here;
        continue;
      }
      const auto first = static_cast<std::size_t>(pair.first) - 1, second = static_cast<std::size_t>(pair.second) - 1;
      add_one(all, first, shared);
      add_one(all, second, shared);
      if (!beyond_cutoff(pair.value, cutoff, kind)) {
        add_one(layout.within, first, shared);
        add_one(layout.within, second, shared);
      }
    }
    with_itself.fetch_add(with_itself_here, std::memory_order_relaxed);
  });
  if (out_of_range) throw std::invalid_argument("a pair names a thing out of range or holds a value that is not finite");
  layout.with_itself = with_itself;
  layout.start.assign(count + 1, 0);
  for (std::size_t p = 0; p < count; ++p) {
    layout.start[p + 1] = layout.start[p] + all[p];
    layout.beyond += all[p] - layout.within[p];
  }
  return layout;
}

// Lays each pair out in the lists of both its things, on threads that
// each take blocks of pairs. Where a pair lands in a list depends on the
// threads' timing, never the run: the loop reads a list in no order.
// With `twins`, each entry holds where its pair stands in the other list;
// without, its place in the input, and all entries stand from the start.
template <class Value>
void lay_out_pairs(const ThingPairs<Value>& pairs, const ListLayout& layout, Neighbour<Value>* entries, Value cutoff,
                   DataKind kind, bool twins, unsigned threads, SparseStop& stop) {
  std::vector<std::uint32_t> front(layout.within.size(), 0), back(layout.within.size(), 0);
  const bool shared = blocks_shared(pairs, threads);
  auto take = [shared](std::vector<std::uint32_t>& cursor, std::size_t p) { return add_one(cursor, p, shared); };
  for_each_pair_block(pairs, threads, stop, [&](std::size_t b) {
    const ThingPair<Value>* const block = pairs.block(b);
    const std::size_t first_place = b * ThingPairs<Value>::block_size;
    for (std::size_t i = 0; i < pairs.pairs_in_block(b); ++i) {
      const ThingPair<Value>& pair = block[i];
      if (pair.first == pair.second) continue;
      const auto first = static_cast<std::uint32_t>(pair.first - 1), second = static_cast<std::uint32_t>(pair.second - 1);
      const bool within = !beyond_cutoff(pair.value, cutoff, kind);
      if (!twins) {
        const auto place = static_cast<std::uint32_t>(first_place + i);
        entries[layout.start[first] + take(front, first)] = {Neighbour<Value>::tag(second, true), place, pair.value};
        entries[layout.start[second] + take(front, second)] = {Neighbour<Value>::tag(first, true), place, pair.value};
      } else if (within) {
        const std::uint32_t at_first = take(front, first), at_second = take(front, second);
        entries[layout.start[first] + at_first] = {Neighbour<Value>::tag(second, true), at_second, pair.value};
        entries[layout.start[second] + at_second] = {Neighbour<Value>::tag(first, true), at_first, pair.value};
      } else {
        entries[layout.start[first + 1] - 1 - take(back, first)] = {Neighbour<Value>::tag(second, true), 0, pair.value};
        entries[layout.start[second + 1] - 1 - take(back, second)] = {Neighbour<Value>::tag(first, true), 0, pair.value};
      }
    }
  });
}

// Whether some pair of things is given twice (in either order): two
// entries of a list name the same thing.
template <class Value>
bool some_pair_given_twice(const ListLayout& layout, const Neighbour<Value>* entries, unsigned threads,
                           SparseStop& stop) {
  std::atomic<bool> found{false};
  for_each_thing_slice(layout.within.size(), threads, stop, [&](std::size_t first, std::size_t last) {
    NamedOnce named;
    for (std::size_t p = first; p < last && !found; ++p) {
      if (layout.room(p) < 2) continue;
      named.start(std::min<std::size_t>(layout.room(p), layout.within.size()));
      for (std::uint64_t e = layout.start[p]; e < layout.start[p + 1]; ++e) {
        if (named.named_again(entries[e].group())) {
          found = true;
          break;
        }
      }
    }
  });
  return found;
}

struct ListFindings {
  std::size_t within = 0, beyond = 0, repeated = 0;
  std::optional<ConflictingPair> conflict;  // the one whose second value comes first in the input
};

// Sorts a thing's list (entries holding their places in the input) by the
// other thing and then by the place, finds a pair given with two values,
// and keeps one entry of each pair within the cutoff, from the start.
// Each pair is counted in the list of its smaller thing only. Returns the
// entries kept.
template <class Value>
std::uint32_t tidy_list(std::size_t position, Neighbour<Value>* list, std::size_t size, Value cutoff, DataKind kind,
                        ListFindings& findings) {
  std::sort(list, list + size, [](const Neighbour<Value>& a, const Neighbour<Value>& b) {
    return a.tagged != b.tagged ? a.tagged < b.tagged : a.twin < b.twin;
  });
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < size;) {
    std::size_t end = i + 1;
    for (; end < size && list[end].tagged == list[i].tagged; ++end) {
      if (list[end].value == list[i].value) continue;
      const ConflictingPair conflict{list[i].twin, list[end].twin};
      if (!findings.conflict || conflict.second_index < findings.conflict->second_index) findings.conflict = conflict;
    }
    const bool counted_here = list[i].group() > position;
    if (counted_here) findings.repeated += end - i - 1;
    if (beyond_cutoff(list[i].value, cutoff, kind)) {
      if (counted_here) ++findings.beyond;
    } else {
      if (counted_here) ++findings.within;
      list[kept++] = list[i];
    }
    i = end;
  }
  return kept;
}

// The lists of an input in which a pair is given twice: laid out again
// with the places in the input, sorted, one entry kept of each pair within
// the cutoff, and the twins found in the other lists, which are sorted.
template <class Value>
void tidy_pairs_given_twice(const ThingPairs<Value>& pairs, Value cutoff, DataKind kind, unsigned threads,
                            SparseStop& stop, ListsOfPairs<Value>& made) {
  LaidOutLists<Value>& lists = made.lists;
  ListLayout& layout = lists.layout;
  const std::size_t count = layout.within.size();
  lay_out_pairs(pairs, layout, lists.entries, cutoff, kind, false, threads, stop);
  std::vector<ListFindings> findings(count);
  for_each_thing_slice(count, threads, stop, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      layout.within[p] = tidy_list(p, lists.entries + layout.start[p], layout.room(p), cutoff, kind, findings[p]);
    }
  });
  made.note = PairsNote{};
  made.note.with_itself = layout.with_itself;
  for (const ListFindings& found : findings) {
    made.note.within_cutoff += found.within;
    made.note.beyond_cutoff += found.beyond;
    made.note.repeated += found.repeated;
    if (found.conflict && (!made.conflict || found.conflict->second_index < made.conflict->second_index)) {
      made.conflict = found.conflict;
    }
  }
  if (made.conflict) return;
  for_each_thing_slice(count, threads, stop, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      Neighbour<Value>* const list = lists.entries + layout.start[p];
      for (std::uint32_t e = 0; e < layout.within[p]; ++e) {
        const std::uint32_t other = list[e].group();
        const Neighbour<Value>* const other_list = lists.entries + layout.start[other];
        const Neighbour<Value>* const place =
            std::partition_point(other_list, other_list + layout.within[other],
                                 [&](const Neighbour<Value>& entry) { return entry.group() < p; });
        list[e].twin = static_cast<std::uint32_t>(place - other_list);
      }
    }
  });
}

}  // namespace

template <class Value>
ListsOfPairs<Value> lay_out_lists(std::size_t count, const ThingPairs<Value>& pairs, Value cutoff, DataKind kind,
                                  unsigned threads, SparseStop& stop, ListSpace<Value>& space) {
  ListsOfPairs<Value> made;
  LaidOutLists<Value>& lists = made.lists;
  lists.layout = count_pairs(count, pairs, cutoff, kind, threads, stop);
  if (stop.ends_here()) return made;
  lists.entries = space.first_chunk(lists.layout.start.back());
  lay_out_pairs(pairs, lists.layout, lists.entries, cutoff, kind, true, threads, stop);
  if (stop.ends_here()) return made;
  const bool given_twice = some_pair_given_twice(lists.layout, lists.entries, threads, stop);
  if (stop.ends_here()) return made;
  if (given_twice) {
    tidy_pairs_given_twice(pairs, cutoff, kind, threads, stop, made);
    stop.ends_here();
  } else {
    made.note.with_itself = lists.layout.with_itself;
    made.note.beyond_cutoff = lists.layout.beyond / 2;
    made.note.within_cutoff = (lists.layout.start.back() - lists.layout.beyond) / 2;
  }
  return made;
}

template ListsOfPairs<float> lay_out_lists(std::size_t, const ThingPairs<float>&, float, DataKind, unsigned,
                                           SparseStop&, ListSpace<float>&);
template ListsOfPairs<double> lay_out_lists(std::size_t, const ThingPairs<double>&, double, DataKind, unsigned,
                                            SparseStop&, ListSpace<double>&);

}  // namespace core
