#include "core/sparse_merge_loop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/fan_out.h"
#include "core/group_average.h"
#include "core/tie_links.h"
#include "core/weighted_average.h"

namespace core {
namespace {

// Asks the processor to bring a line in before it is written: the merge
// loop knows the neighbours it will touch some entries ahead.
inline void fetch_ahead(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address, 1);
#else
  (void)address;
#endif
}

// The caller's watch through the setting up, which threads share: only
// the calling thread asks it (a front end's watch may need its own
// thread), between the pieces it takes; once it says stop, no thread
// takes another piece and the run ends with the steps it has.
class Stop {
 public:
  Stop(const MergeWatch& watch, std::size_t count) : watch_(watch), total_(static_cast<std::int32_t>(count > 0 ? count - 1 : 0)) {}
  // From the calling thread only.
  bool ask(std::int32_t done) {
    if (watch_ && !stopped() && !watch_(done, total_)) stopped_.store(true, std::memory_order_relaxed);
    return !stopped();
  }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  const MergeWatch& watch_;
  std::int32_t total_;
  std::atomic<bool> stopped_{false};
};

// Runs work(first, last) on consecutive slices of [0, count) taken by
// `threads` threads as they come free, so that things of many pairs do not
// hold one thread back. Each slice's work writes only what belongs to it.
template <class Work>
void for_each_slice(std::size_t count, unsigned threads, Stop& stop, const Work& work) {
  constexpr std::size_t slice = 4096;
  std::atomic<std::size_t> next{0};
  const auto members = static_cast<unsigned>(std::min<std::size_t>(threads, (count + slice - 1) / slice));
  fan_out(std::max(1u, members), [&](unsigned member) {
    for (std::size_t first; !stop.stopped() && (first = next.fetch_add(slice)) < count;) {
      work(first, std::min(count, first + slice));
      if (member == 0) stop.ask(0);
    }
  });
}

// The same over the blocks of a list of pairs: work(block, share), with
// the share (from 0, below `shares`) of the member that takes it.
template <class Value, class Work>
void for_each_block(const ThingPairs<Value>& pairs, std::size_t shares, Stop& stop, const Work& work) {
  std::atomic<std::size_t> next{0};
  fan_out(static_cast<unsigned>(std::clamp<std::size_t>(pairs.block_count(), 1, shares)), [&](unsigned share) {
    for (std::size_t b; !stop.stopped() && (b = next.fetch_add(1)) < pairs.block_count();) {
      work(b, share);
      if (share == 0) stop.ask(0);
    }
  });
}

// The order of the proximities of a data kind: the nearer value is the
// better one.
struct SmallerNearer {  // dissimilarities
  template <class Value>
  static bool better(Value a, Value b) {
    return a < b;
  }
  template <class Value>
  static constexpr Value worst() {
    return std::numeric_limits<Value>::infinity();
  }
};
struct LargerNearer {  // similarities
  template <class Value>
  static bool better(Value a, Value b) {
    return a > b;
  }
  template <class Value>
  static constexpr Value worst() {
    return -std::numeric_limits<Value>::infinity();
  }
};

// A group pair that holds at least one given pair, seen from one of its
// groups: the other group, whether every pair of things between the two
// was given, where the same pair stands in the other group's list (its
// twin), and the value the dense loop holds for it. An entry whose pair
// left use stays in its list, gone, until the list is made anew, so that
// no other entry moves. In lists laid out again for an input that gives a
// pair twice, `twin` holds the pair's place in the input until the lists
// are tidied.
template <class Value>
struct Neighbour {
  std::uint32_t tagged;  // the other group's position in the low 31 bits; the top bit: all pairs given
  std::uint32_t twin;
  Value value;

  static constexpr std::uint32_t all_given = std::uint32_t{1} << 31;
  static constexpr std::uint32_t gone_tag = all_given - 1;  // no group stands there (at most 2^29)
  std::uint32_t group() const { return tagged & ~all_given; }
  bool complete() const { return (tagged & all_given) != 0; }
  bool gone() const { return tagged == gone_tag; }
  static std::uint32_t tag(std::uint32_t group, bool complete) { return group | (complete ? all_given : 0); }
};

// --- The memory of the lists ------------------------------------------------

// The lists of all groups in few large chunks of memory, each list a span
// of its own. A span given back is kept for a later list of about its
// size; spans are handed out in powers of two, so that they fit again.
template <class Value>
class ListSpace {
 public:
  using Entry = Neighbour<Value>;
  struct Span {
    Entry* at = nullptr;
    std::uint32_t room = 0;
  };

  explicit ListSpace(std::pmr::memory_resource* memory) : memory_(memory) {}
  ~ListSpace() {
    for (const Chunk& chunk : chunks_) memory_->deallocate(chunk.at, chunk.bytes, chunk_alignment);
  }
  ListSpace(const ListSpace&) = delete;
  ListSpace& operator=(const ListSpace&) = delete;

  // One chunk of `entries` entries, for the lists as they are first laid
  // out one after the other; later chunks are a share of its size.
  Entry* first_chunk(std::size_t entries) {
    chunk_entries_ = std::clamp<std::size_t>(entries / 32, 4096, std::size_t{1} << 22);
    return new_chunk(std::max<std::size_t>(entries, 1));
  }

  // A span of at least `entries` entries (at least 1).
  Span take(std::uint32_t entries) {
    const auto fits = static_cast<std::size_t>(std::bit_width(entries - 1));  // 2^fits >= entries
    for (std::size_t size_class = fits; size_class < std::min(fits + 3, free_.size()); ++size_class) {
      if (free_[size_class].empty()) continue;
      const Span span = free_[size_class].back();
      free_[size_class].pop_back();
      return span;
    }
    const std::size_t room = std::size_t{1} << fits;
    if (left_ < room) {
      give_back({next_, static_cast<std::uint32_t>(left_)});
      next_ = new_chunk(std::max(room, chunk_entries_));
      left_ = std::max(room, chunk_entries_);
    }
    const Span span{next_, static_cast<std::uint32_t>(room)};
    next_ += room;
    left_ -= room;
    return span;
  }

  void give_back(Span span) {
    if (span.room == 0) return;
    free_[static_cast<std::size_t>(std::bit_width(span.room) - 1)].push_back(span);
  }

 private:
  static constexpr std::size_t chunk_alignment = 64;
  struct Chunk {
    void* at;
    std::size_t bytes;
  };

  Entry* new_chunk(std::size_t entries) {
    const std::size_t bytes = entries * sizeof(Entry);
    void* const at = memory_->allocate(bytes, chunk_alignment);
    try {
      chunks_.push_back({at, bytes});
    } catch (...) {
      memory_->deallocate(at, bytes, chunk_alignment);
      throw;
    }
    return static_cast<Entry*>(at);
  }

  std::pmr::memory_resource* memory_;
  std::vector<Chunk> chunks_;
  std::array<std::vector<Span>, 32> free_;  // by the power of two that the room reaches
  Entry* next_ = nullptr;                   // the rest of the last chunk
  std::size_t left_ = 0;
  std::size_t chunk_entries_ = 4096;
};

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

// Counts each thing's pairs, within the cutoff and beyond it, on threads
// that each count blocks of pairs into the one table of counts (whatever
// the threads, the counts are sums, and the table is as long as the
// things, not as the things times the threads).
template <class Value>
ListLayout count_pairs(std::size_t count, const ThingPairs<Value>& pairs, Value cutoff, DataKind kind,
                       unsigned threads, Stop& stop) {
  ListLayout layout;
  layout.within.assign(count, 0);
  std::vector<std::uint32_t> all(count, 0);
  auto add_one = [](std::vector<std::uint32_t>& counts, std::size_t p) {
    std::atomic_ref<std::uint32_t>(counts[p]).fetch_add(1, std::memory_order_relaxed);
  };
  std::atomic<std::size_t> with_itself{0};
  std::atomic<bool> out_of_range{false};
  for_each_block(pairs, threads, stop, [&](std::size_t b, std::size_t) {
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
      add_one(all, first);
      add_one(all, second);
      if (!beyond_cutoff(pair.value, cutoff, kind)) {
        add_one(layout.within, first);
        add_one(layout.within, second);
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
                   DataKind kind, bool twins, unsigned threads, Stop& stop) {
  std::vector<std::uint32_t> front(layout.within.size(), 0), back(layout.within.size(), 0);
  auto take = [](std::vector<std::uint32_t>& cursor, std::size_t p) {
    return std::atomic_ref<std::uint32_t>(cursor[p]).fetch_add(1, std::memory_order_relaxed);
  };
  for_each_block(pairs, threads, stop, [&](std::size_t b, std::size_t) {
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
// entries of a list name the same thing. Each thread sorts a copy of the
// lists it takes, so that its memory is that of the longest of them, not
// a table of all the things.
template <class Value>
bool some_pair_given_twice(const ListLayout& layout, const Neighbour<Value>* entries, unsigned threads, Stop& stop) {
  std::atomic<bool> found{false};
  for_each_slice(layout.within.size(), threads, stop, [&](std::size_t first, std::size_t last) {
    std::vector<std::uint32_t> named;
    for (std::size_t p = first; p < last && !found; ++p) {
      named.clear();
      for (std::uint64_t e = layout.start[p]; e < layout.start[p + 1]; ++e) named.push_back(entries[e].group());
      std::sort(named.begin(), named.end());
      if (std::adjacent_find(named.begin(), named.end()) != named.end()) found = true;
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

// The lists as the loop takes them: the entries of each within the cutoff
// from the start of its span, each with its twin.
template <class Value>
struct LaidOutLists {
  Neighbour<Value>* entries = nullptr;
  ListLayout layout;  // `within` is what each list holds
};

// The lists of an input in which a pair is given twice: laid out again
// with the places in the input, sorted, one entry kept of each pair within
// the cutoff, and the twins found in the other lists, which are sorted.
template <class Value>
void tidy_pairs_given_twice(const ThingPairs<Value>& pairs, LaidOutLists<Value>& lists, Value cutoff, DataKind kind,
                            unsigned threads, Stop& stop, SparseRun<Value>& run) {
  ListLayout& layout = lists.layout;
  const std::size_t count = layout.within.size();
  lay_out_pairs(pairs, layout, lists.entries, cutoff, kind, false, threads, stop);
  std::vector<ListFindings> findings(count);
  for_each_slice(count, threads, stop, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      layout.within[p] = tidy_list(p, lists.entries + layout.start[p], layout.room(p), cutoff, kind, findings[p]);
    }
  });
  run.note = PairsNote{};
  run.note.with_itself = layout.with_itself;
  for (const ListFindings& found : findings) {
    run.note.within_cutoff += found.within;
    run.note.beyond_cutoff += found.beyond;
    run.note.repeated += found.repeated;
    if (found.conflict && (!run.conflict || found.conflict->second_index < run.conflict->second_index)) {
      run.conflict = found.conflict;
    }
  }
  if (run.conflict) return;
  for_each_slice(count, threads, stop, [&](std::size_t first, std::size_t last) {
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

// --- The loop -------------------------------------------------------------

constexpr std::int32_t stale = -1;  // the column of a stale row and of a row without cells after it

// A group as the loop keeps it: its list, and its row's best cell after
// the diagonal, in one line of memory (half of one in single precision):
// a merge meets each neighbour's group once.
template <class Value>
struct alignas(sizeof(Value) == 4 ? 32 : 64) Group {
  Neighbour<Value>* list = nullptr;
  std::uint32_t used = 0;  // the entries of the span in use, gone ones among them
  std::uint32_t room = 0;  // the entries the span holds
  std::int32_t column = stale;
  std::int32_t size = 1;     // 0 once absorbed
  std::uint32_t mark = 0;    // during a merge: the place + 1 of the group among the neighbours
  Value best;                // a bound while the row is stale
};

template <class Value, class Order>
class SparseLoop {
 public:
  using Entry = Neighbour<Value>;

  SparseLoop(ListSpace<Value>& space, const LaidOutLists<Value>& lists, Value cutoff, unsigned threads,
             std::pmr::memory_resource* memory, TieRule rule, Stop& stop)
      : space_(space),
        cutoff_(cutoff),
        rule_(rule),
        groups_(lists.layout.within.size(), memory),
        leaves_(std::bit_ceil(std::max<std::size_t>(groups_.size(), 1))),
        nodes_(2 * leaves_, memory) {
    for_each_slice(groups_.size(), threads, stop, [&](std::size_t first, std::size_t last) {
      for (std::size_t p = first; p < last; ++p) {
        Group<Value>& group = groups_[p];
        group.list = lists.entries + lists.layout.start[p];
        group.used = lists.layout.within[p];
        group.room = lists.layout.room(p);
        search_row(p);
      }
    });
    replay_all();
    if (rule_ == TieRule::group) tied_.emplace(groups_.size());
  }

  void run(SparseRun<Value>& run, Stop& stop) {
    const std::size_t count = groups_.size();
    std::int32_t number = 1;
    while (static_cast<std::size_t>(number) < count) {
      if (!stop.ask(number - 1)) {
        run.stopped = true;
        return;
      }
      const std::optional<std::pair<std::uint32_t, std::uint32_t>> pair = choose();
      if (!pair) break;
      const auto [keep, drop] = *pair;
      const Value value = groups_[keep].best;
      if (rule_ == TieRule::group) {
        std::vector<Parts> tied = link_tied_pairs(value);
        if (tied.size() > 1 || (tied.size() == 1 && tied.front().size() > 2)) {
          join_tied_groups(std::move(tied), value, number, run);
          continue;
        }
      }
      const bool complete = merge(keep, drop);
      if (!complete && run.certain_merge == 0) run.certain_merge = number;
      run.steps.push_back(step(keep, drop, number, value));
      ++number;
    }
    if (rule_ == TieRule::group) {
      join_the_rest_at_once(number, run);
    } else {
      join_the_rest_at_cutoff(number, run);
    }
  }

 private:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  // A neighbour of the two groups of a merge, on its way into the joined
  // group's list: its cells at the two (the cutoff where it had none) and
  // where its entries for them stand in its own list.
  struct Joining {
    std::uint32_t group;
    std::uint32_t at;       // its entry to rewrite: the one for the keep group, or else for the drop group
    std::uint32_t drop_at;  // its entry for the drop group when it also has one for the keep group
    bool complete;
    Value keep_cell, drop_cell;
    Value joined;
  };

  // A node of the tournament of the rows: the winning row and its value.
  struct Node {
    Value value;
    std::uint32_t row;
  };

 public:
  static constexpr std::size_t node_bytes = sizeof(Node);

 private:

  MergeStep step(std::uint32_t keep, std::uint32_t drop, std::int32_t number, Value value) const {
    return MergeStep{static_cast<std::int32_t>(keep + 1), static_cast<std::int32_t>(drop + 1), groups_[keep].size,
                     number, static_cast<decltype(MergeStep::merge_value)>(value)};
  }

  // The pair the dense search would choose while a stored value is nearer
  // than the cutoff; none once every cell of the dense matrix holds it.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> choose() {
    for (;;) {
      const std::uint32_t row = nodes_[1].row;
      if (row >= groups_.size()) return std::nullopt;
      Group<Value>& group = groups_[row];
      if (group.best == Order::template worst<Value>()) return std::nullopt;
      if (group.column == stale) {
        search_row(row);
        replay_from(row);
        continue;
      }
      if (!Order::better(group.best, cutoff_)) return std::nullopt;
      return std::pair{row, static_cast<std::uint32_t>(group.column)};
    }
  }

  // Every cell is at the cutoff: the last pair in scan order is the last
  // two live groups, and the average of the cutoff with itself is the
  // cutoff.
  void join_the_rest_at_cutoff(std::int32_t number, SparseRun<Value>& run) {
    std::vector<std::uint32_t> live;
    for (std::size_t p = 0; p < groups_.size(); ++p) {
      if (groups_[p].size != 0) live.push_back(static_cast<std::uint32_t>(p));
    }
    for (std::size_t i = live.size(); i-- > 1; ++number) {
      groups_[live[i - 1]].size += groups_[live[i]].size;
      if (run.certain_merge == 0) run.certain_merge = number;
      run.steps.push_back(step(live[i - 1], live[i], number, cutoff_));
    }
  }

  // Joins the group at `drop` into the group at `keep` (keep < drop), as
  // the dense loop does, for the cells that are not at the cutoff on both
  // sides. Returns whether every pair of things between the two groups was
  // given.
  bool merge(std::uint32_t keep_at, std::uint32_t drop_at) {
    Group<Value>& keep = groups_[keep_at];
    Group<Value>& drop = groups_[drop_at];
    const bool complete = gather_neighbours(keep_at, drop_at);
    const WeightedAverage<Value> average(keep.size, drop.size);
    for (Joining& joining : joining_) joining.joined = average(joining.keep_cell, joining.drop_cell);
    const typename ListSpace<Value>::Span span = span_for_joined(keep, drop, joining_.size());

    // A pass of few instructions a neighbour, so that many neighbours'
    // entries are on their way at once before the next pass rewrites them.
    for (std::size_t k = 0; k < joining_.size(); ++k) {
      const Joining& joining = joining_[k];
      span.at[k] = {Entry::tag(joining.group, joining.complete), joining.at, joining.joined};
      groups_[joining.group].mark = 0;
      fetch_entries_ahead(joining);
    }
    keep.list = span.at;
    keep.room = span.room;
    keep.used = static_cast<std::uint32_t>(joining_.size());

    // Every cell of the keep group's row changes: its best is found on the way.
    RowBest keep_best{keep_at};
    for (std::size_t k = 0; k < joining_.size(); ++k) {
      const Joining& joining = joining_[k];
      Group<Value>& other = groups_[joining.group];
      other.list[joining.at] = {Entry::tag(keep_at, joining.complete), static_cast<std::uint32_t>(k), joining.joined};
      if (joining.drop_at != none) other.list[joining.drop_at].tagged = Entry::gone_tag;
      cell_joined(joining.group, keep_at, drop_at, joining.joined);
      keep_best.take(joining.joined, joining.group);
    }

    keep.size += drop.size;
    drop.size = 0;
    drop.best = Order::template worst<Value>();
    drop.column = stale;
    replay_from(drop_at);
    keep.best = keep_best.value;
    keep.column = keep_best.column;
    replay_from(keep_at);
    return complete;
  }

  // The neighbours of the two groups, each once, in `joining_`, with their
  // cells at both. Returns whether every pair between the two was given.
  bool gather_neighbours(std::uint32_t keep_at, std::uint32_t drop_at) {
    const Group<Value>& keep = groups_[keep_at];
    const Group<Value>& drop = groups_[drop_at];
    joining_.clear();
    bool complete = false;
    for (std::uint32_t e = 0; e < keep.used; ++e) {
      const Entry entry = keep.list[e];
      if (entry.gone()) continue;
      const std::uint32_t other = entry.group();
      if (other == drop_at) {
        complete = entry.complete();
        continue;
      }
      groups_[other].mark = static_cast<std::uint32_t>(joining_.size() + 1);
      joining_.push_back({other, entry.twin, none, entry.complete(), entry.value, cutoff_, cutoff_});
    }
    const std::size_t from_keep = joining_.size();
    for (std::uint32_t e = 0; e < drop.used; ++e) {
      const Entry entry = drop.list[e];
      if (entry.gone()) continue;
      const std::uint32_t other = entry.group();
      if (other == keep_at) continue;
      Group<Value>& group = groups_[other];
      if (group.mark != 0) {  // a neighbour of both
        Joining& joining = joining_[group.mark - 1];
        joining.drop_at = entry.twin;
        joining.drop_cell = entry.value;
        joining.complete = joining.complete && entry.complete();
      } else {  // of the drop group only: the keep group's cell is at the cutoff
        group.mark = static_cast<std::uint32_t>(joining_.size() + 1);
        joining_.push_back({other, entry.twin, none, false, cutoff_, entry.value, cutoff_});
      }
    }
    for (std::size_t k = 0; k < from_keep; ++k) {
      if (joining_[k].drop_at == none) joining_[k].complete = false;  // of the keep group only
    }
    return complete;
  }

  // The entries of a neighbour that a merge rewrites (its group came in
  // when it was gathered).
  void fetch_entries_ahead(const Joining& joining) const {
    const Entry* const list = groups_[joining.group].list;
    fetch_ahead(list + joining.at);
    if (joining.drop_at != none) fetch_ahead(list + joining.drop_at);
  }

  // The span that takes the joined list: the keep group's or the drop
  // group's when it is large enough, or else a new one; the others are
  // given back.
  typename ListSpace<Value>::Span span_for_joined(Group<Value>& keep, Group<Value>& drop, std::size_t entries) {
    using Span = typename ListSpace<Value>::Span;
    const Span keep_span{keep.list, keep.room}, drop_span{drop.list, drop.room};
    drop.list = nullptr;
    drop.used = drop.room = 0;
    if (entries <= keep_span.room) {
      space_.give_back(drop_span);
      return keep_span;
    }
    space_.give_back(keep_span);
    if (entries <= drop_span.room) return drop_span;
    space_.give_back(drop_span);
    return space_.take(static_cast<std::uint32_t>(entries));
  }

  // The best of a row's cells after the diagonal, taken one by one in any
  // order: the best value, and among cells that hold it the last column.
  struct RowBest {
    std::uint32_t row;
    Value value = Order::template worst<Value>();
    std::int32_t column = stale;
    void take(Value cell, std::uint32_t other) {
      if (other <= row) return;
      if (Order::better(cell, value) || (cell == value && static_cast<std::int32_t>(other) > column)) {
        value = cell;
        column = static_cast<std::int32_t>(other);
      }
    }
  };

  // Row `row`'s cell at `keep` now holds `joined`, and its cell at `drop`
  // left use. Rows after the keep group see the kept cell in the keep
  // group's own row.
  void cell_joined(std::uint32_t row, std::uint32_t keep, std::uint32_t drop, Value joined) {
    Group<Value>& group = groups_[row];
    const auto keep_column = static_cast<std::int32_t>(keep), drop_column = static_cast<std::int32_t>(drop);
    if (row > keep) {
      if (row < drop && group.column == drop_column) group.column = stale;
      return;
    }
    if (Order::better(joined, group.best)) {  // better than every other cell of the row
      group.best = joined;
      group.column = keep_column;
      replay_from(row);
    } else if (group.column == stale) {
      // Still no cell better than the bound.
    } else if (group.column == keep_column) {
      // No later column ties with it, so it stays the last best when it stays as good.
      if (joined != group.best) group.column = stale;
    } else if (group.column == drop_column) {
      group.column = stale;  // a tie with the joined cell could also lie between keep and drop
    } else if (joined == group.best && keep_column > group.column) {
      group.column = keep_column;
    }
  }

  // The row's exact best: the last of its cells after the diagonal that
  // holds the best value.
  void search_row(std::size_t row) {
    Group<Value>& group = groups_[row];
    RowBest best{static_cast<std::uint32_t>(row)};
    for (std::uint32_t e = 0; e < group.used; ++e) {
      const Entry& entry = group.list[e];
      if (!entry.gone()) best.take(entry.value, entry.group());
    }
    group.best = best.value;
    group.column = best.column;
  }

  // The tournament of the rows: the better value wins, the later row a
  // tie. A node that comes out as it was leaves the ones above it as they
  // were.
  Node play(const Node& left, const Node& right) const { return Order::better(left.value, right.value) ? left : right; }
  void replay_from(std::size_t row) {
    std::size_t node = leaves_ + row;
    nodes_[node] = {groups_[row].best, static_cast<std::uint32_t>(row)};
    for (node /= 2; node >= 1; node /= 2) {
      const Node won = play(nodes_[2 * node], nodes_[2 * node + 1]);
      if (won.row == nodes_[node].row && won.value == nodes_[node].value) break;
      nodes_[node] = won;
    }
  }
  void replay_all() {
    for (std::size_t p = 0; p < leaves_; ++p) {
      nodes_[leaves_ + p] = {p < groups_.size() ? groups_[p].best : Order::template worst<Value>(),
                             static_cast<std::uint32_t>(p)};
    }
    for (std::size_t node = leaves_ - 1; node >= 1; --node) nodes_[node] = play(nodes_[2 * node], nodes_[2 * node + 1]);
  }

  // --- The group rule: every pair at the best value joins at once --------

  // A part's cell at a group outside the step.
  struct PartCell {
    std::uint32_t part;  // the part's index in its joined group
    Value value;
    bool complete;
  };
  // A group outside the step that shares given pairs with a joined group:
  // the parts' cells at it, and where the group's entries for them stand.
  struct JoinedNeighbour {
    std::uint32_t group;
    std::vector<PartCell> cells;
    std::vector<std::uint32_t> places;
  };
  // A given pair between the parts of two joined groups of one step.
  struct BetweenCell {
    std::uint32_t first, second;            // the two joined groups, first < second
    std::uint32_t first_part, second_part;  // the parts' indices in them
    double weight;                          // the product of the parts' sizes
    Value value;
    bool complete;
  };
  // What one joined group gathers from its parts' lists before any list
  // changes.
  struct JoinedParts {
    Parts parts;                       // positions, in increasing order
    std::vector<std::int32_t> sizes;   // of the parts
    Value farthest{};                  // the worst cell between two parts
    std::size_t pairs_inside = 0;      // given pairs between two parts
    std::vector<std::size_t> complete_before;  // by part: its complete pairs with the parts before it
    std::vector<JoinedNeighbour> outside;
  };
  // The working storage of the rule, kept from step to step.
  struct TiedStep {
    explicit TiedStep(std::size_t count) : links(count), joined_of(count, -1), index_in(count, 0) {}
    TieLinks links;
    std::vector<std::int32_t> joined_of;  // by position: the joined group of this step, or -1
    std::vector<std::uint32_t> index_in;  // by position: the part's index in it
    std::vector<std::size_t> nodes;
    std::vector<BetweenCell> between;
    std::vector<WeightedTerm> terms;
    std::vector<bool> given;
  };

  // The groups that the pairs of live groups whose cells hold `value`, the
  // best of all, link. The rows whose best it is are found down the
  // tournament, through the matches won at that value; a stale row met
  // there is searched (its best can only be worse than its bound).
  std::vector<Parts> link_tied_pairs(Value value) {
    TiedStep& tied = *tied_;
    tied.nodes.assign(1, 1);
    while (!tied.nodes.empty()) {
      const std::size_t node = tied.nodes.back();
      tied.nodes.pop_back();
      if (nodes_[node].value != value) continue;
      if (node < leaves_) {
        tied.nodes.push_back(2 * node);
        tied.nodes.push_back(2 * node + 1);
        continue;
      }
      const std::size_t row = node - leaves_;
      Group<Value>& group = groups_[row];
      if (group.column == stale) {
        search_row(row);
        replay_from(row);
        if (group.best != value || group.column == stale) continue;
      }
      for (std::uint32_t e = 0; e < group.used; ++e) {
        const Entry& entry = group.list[e];
        if (entry.gone() || entry.group() <= row || entry.value != value) continue;
        tied.links.link(row, entry.group());
      }
    }
    return tied.links.take_groups();
  }

  // The joined groups of a step, made as the dense loop makes them: every
  // cell from the lists as they stood before the step.
  void join_tied_groups(std::vector<Parts> linked, Value value, std::int32_t& number, SparseRun<Value>& run) {
    TiedStep& tied = *tied_;
    std::vector<JoinedParts> joined;
    for (Parts& parts : linked) {
      JoinedParts& group = joined.emplace_back();
      group.parts = std::move(parts);
      group.farthest = value;
      group.complete_before.assign(group.parts.size(), 0);
      for (std::size_t i = 0; i < group.parts.size(); ++i) {
        tied.joined_of[group.parts[i]] = static_cast<std::int32_t>(joined.size() - 1);
        tied.index_in[group.parts[i]] = static_cast<std::uint32_t>(i);
        group.sizes.push_back(groups_[group.parts[i]].size);
      }
    }
    tied.between.clear();
    for (std::size_t g = 0; g < joined.size(); ++g) gather_joined(joined[g], g);
    std::vector<std::vector<Entry>> lists(joined.size());
    for (std::size_t g = 0; g < joined.size(); ++g) lists[g] = outside_cells(joined[g]);
    add_cells_between(joined, lists);
    for (std::size_t g = 0; g < joined.size(); ++g) place_joined(joined[g], g, lists[g]);
    for (const JoinedParts& group : joined) {
      record_joined(group, value, number, run);
      for (const std::size_t p : group.parts) tied.joined_of[p] = -1;
    }
  }

  // The parts' lists of joined group g: the pairs inside it, those to the
  // groups outside the step, and those to the other joined groups of the
  // step (into tied.between, once, from the group of the smaller number).
  void gather_joined(JoinedParts& group, std::size_t g) {
    TiedStep& tied = *tied_;
    for (std::size_t i = 0; i < group.parts.size(); ++i) {
      const Group<Value>& from = groups_[group.parts[i]];
      for (std::uint32_t e = 0; e < from.used; ++e) {
        const Entry& entry = from.list[e];
        if (entry.gone()) continue;
        const std::uint32_t other = entry.group();
        const std::int32_t other_joined = tied.joined_of[other];
        if (other_joined == static_cast<std::int32_t>(g)) {
          const std::size_t j = tied.index_in[other];
          if (j < i) continue;  // met from the other part
          ++group.pairs_inside;
          if (Order::better(group.farthest, entry.value)) group.farthest = entry.value;
          if (entry.complete()) ++group.complete_before[j];
        } else if (other_joined >= 0) {
          if (static_cast<std::size_t>(other_joined) < g) continue;  // gathered from that group
          tied.between.push_back({static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(other_joined),
                                  static_cast<std::uint32_t>(i), tied.index_in[other],
                                  static_cast<double>(from.size) * static_cast<double>(groups_[other].size),
                                  entry.value, entry.complete()});
        } else {
          Group<Value>& neighbour = groups_[other];
          if (neighbour.mark == 0) {
            neighbour.mark = static_cast<std::uint32_t>(group.outside.size() + 1);
            group.outside.push_back({other, {}, {}});
          }
          JoinedNeighbour& seen = group.outside[neighbour.mark - 1];
          seen.cells.push_back({static_cast<std::uint32_t>(i), entry.value, entry.complete()});
          seen.places.push_back(entry.twin);
        }
      }
    }
    for (const JoinedNeighbour& seen : group.outside) groups_[seen.group].mark = 0;
    const std::size_t m = group.parts.size();
    if (group.pairs_inside < m * (m - 1) / 2) group.farthest = cutoff_;
  }

  // The joined group's cells at the groups outside the step it shares a
  // given pair with (the others stay at the cutoff): over every part, the
  // parts without a given pair at the cutoff, a term each as the dense
  // loop sums them. Twins are set when the list is placed.
  std::vector<Entry> outside_cells(const JoinedParts& group) {
    TiedStep& tied = *tied_;
    std::vector<Entry> list;
    list.reserve(group.outside.size());
    for (const JoinedNeighbour& seen : group.outside) {
      tied.terms.clear();
      tied.given.assign(group.parts.size(), false);
      bool complete = seen.cells.size() == group.parts.size();
      for (const PartCell& cell : seen.cells) {
        tied.given[cell.part] = true;
        tied.terms.push_back({static_cast<double>(group.sizes[cell.part]), static_cast<double>(cell.value)});
        complete = complete && cell.complete;
      }
      for (std::size_t i = 0; i < group.parts.size(); ++i) {
        if (!tied.given[i]) tied.terms.push_back({static_cast<double>(group.sizes[i]), static_cast<double>(cutoff_)});
      }
      list.push_back({Entry::tag(seen.group, complete), 0, group_average<Value>(tied.terms)});
    }
    return list;
  }

  // The cells between two joined groups of the step that share a given
  // pair: over every pair of their parts, those not given at the cutoff, so
  // that the cell is the same whichever group comes first.
  void add_cells_between(const std::vector<JoinedParts>& joined, std::vector<std::vector<Entry>>& lists) {
    TiedStep& tied = *tied_;
    std::sort(tied.between.begin(), tied.between.end(), [](const BetweenCell& a, const BetweenCell& b) {
      return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    for (std::size_t begin = 0, end = 0; begin < tied.between.size(); begin = end) {
      const std::uint32_t g = tied.between[begin].first, h = tied.between[begin].second;
      while (end < tied.between.size() && tied.between[end].first == g && tied.between[end].second == h) ++end;
      const JoinedParts &a = joined[g], &b = joined[h];
      tied.terms.clear();
      tied.given.assign(a.parts.size() * b.parts.size(), false);
      bool complete = end - begin == a.parts.size() * b.parts.size();
      for (std::size_t k = begin; k < end; ++k) {
        const BetweenCell& cell = tied.between[k];
        tied.given[cell.first_part * b.parts.size() + cell.second_part] = true;
        tied.terms.push_back({cell.weight, static_cast<double>(cell.value)});
        complete = complete && cell.complete;
      }
      for (std::size_t i = 0; i < a.parts.size(); ++i) {
        for (std::size_t j = 0; j < b.parts.size(); ++j) {
          if (tied.given[i * b.parts.size() + j]) continue;
          tied.terms.push_back({static_cast<double>(a.sizes[i]) * static_cast<double>(b.sizes[j]),
                                static_cast<double>(cutoff_)});
        }
      }
      const Value cell = group_average<Value>(tied.terms);
      const auto at_g = static_cast<std::uint32_t>(lists[g].size()), at_h = static_cast<std::uint32_t>(lists[h].size());
      lists[g].push_back({Entry::tag(static_cast<std::uint32_t>(b.parts.front()), complete), at_h, cell});
      lists[h].push_back({Entry::tag(static_cast<std::uint32_t>(a.parts.front()), complete), at_g, cell});
    }
  }

  // The joined group takes its first part's place with `list`; the other
  // parts leave use, and every group outside the step that held cells at
  // them holds one at the first part.
  void place_joined(const JoinedParts& group, std::size_t g, const std::vector<Entry>& list) {
    const auto keep_at = static_cast<std::uint32_t>(group.parts.front());
    const typename ListSpace<Value>::Span span = space_.take(static_cast<std::uint32_t>(std::max<std::size_t>(list.size(), 1)));
    std::copy(list.begin(), list.end(), span.at);
    for (std::size_t k = 0; k < group.outside.size(); ++k) {
      const JoinedNeighbour& seen = group.outside[k];
      Group<Value>& other = groups_[seen.group];
      span.at[k].twin = seen.places.front();
      other.list[seen.places.front()] = {Entry::tag(keep_at, span.at[k].complete()), static_cast<std::uint32_t>(k),
                                         span.at[k].value};
      for (std::size_t e = 1; e < seen.places.size(); ++e) other.list[seen.places[e]].tagged = Entry::gone_tag;
    }
    std::int32_t size = 0;
    for (const std::size_t p : group.parts) {
      Group<Value>& part = groups_[p];
      space_.give_back({part.list, part.room});
      part.list = nullptr;
      part.used = part.room = 0;
      size += part.size;
      part.size = 0;
      part.best = Order::template worst<Value>();
      part.column = stale;
      replay_from(p);
    }
    Group<Value>& keep = groups_[keep_at];
    keep.list = span.at;
    keep.room = span.room;
    keep.used = static_cast<std::uint32_t>(list.size());
    keep.size = size;
    for (std::size_t k = 0; k < group.outside.size(); ++k) {
      outside_cell_joined(group.outside[k].group, keep_at, static_cast<std::int32_t>(g), span.at[k].value);
    }
    search_row(keep_at);
    replay_from(keep_at);
  }

  // Row `row`, outside the step, holds `joined` at joined group g's first
  // part, and its cells at the group's other parts left use.
  void outside_cell_joined(std::uint32_t row, std::uint32_t keep, std::int32_t g, Value joined) {
    Group<Value>& group = groups_[row];
    const bool best_at_part = group.column != stale && tied_->joined_of[static_cast<std::size_t>(group.column)] == g;
    if (row < keep && Order::better(joined, group.best)) {  // better than every other cell of the row
      group.best = joined;
      group.column = static_cast<std::int32_t>(keep);
    } else if (best_at_part) {
      group.column = stale;  // its bound stays: no other cell changed
    } else if (row < keep && group.column != stale && joined == group.best &&
               static_cast<std::int32_t>(keep) > group.column) {
      group.column = static_cast<std::int32_t>(keep);
    }
    replay_from(row);
  }

  // The merges of a joined group: its first part joined by each other part
  // in turn, all at `value`. A merge whose two groups hold a pair left out
  // is the certain merge if none came before.
  void record_joined(const JoinedParts& group, Value value, std::int32_t& number, SparseRun<Value>& run) {
    const std::int32_t first = number;
    std::int32_t size = group.sizes.front();
    for (std::size_t i = 1; i < group.parts.size(); ++i, ++number) {
      size += group.sizes[i];
      if (group.complete_before[i] != i && run.certain_merge == 0) run.certain_merge = number;
      run.steps.push_back(MergeStep{static_cast<std::int32_t>(group.parts.front() + 1),
                                    static_cast<std::int32_t>(group.parts[i] + 1), size, number,
                                    static_cast<double>(value)});
    }
    if (group.parts.size() > 2) {
      run.joined.push_back({first, number - 1, static_cast<double>(value), static_cast<double>(group.farthest)});
    }
  }

  // Every cell is at the cutoff: under the group rule all live groups tie
  // there and join at once.
  void join_the_rest_at_once(std::int32_t number, SparseRun<Value>& run) {
    std::vector<std::uint32_t> live;
    for (std::size_t p = 0; p < groups_.size(); ++p) {
      if (groups_[p].size != 0) live.push_back(static_cast<std::uint32_t>(p));
    }
    if (live.size() < 2) return;
    const std::int32_t first = number;
    for (std::size_t i = 1; i < live.size(); ++i, ++number) {
      groups_[live.front()].size += groups_[live[i]].size;
      if (run.certain_merge == 0) run.certain_merge = number;
      run.steps.push_back(step(live.front(), live[i], number, cutoff_));
    }
    if (live.size() > 2) {
      run.joined.push_back({first, number - 1, static_cast<double>(cutoff_), static_cast<double>(cutoff_)});
    }
  }

  ListSpace<Value>& space_;
  Value cutoff_;
  TieRule rule_;
  std::pmr::vector<Group<Value>> groups_;  // by position: thing t and the group it names stand at t - 1
  std::vector<Joining> joining_;
  std::size_t leaves_;
  std::pmr::vector<Node> nodes_;
  std::optional<TiedStep> tied_;  // under the group rule
};

}  // namespace

template <class Value>
std::uint64_t sparse_loop_bytes(std::size_t count, std::size_t pairs) {
  // The tournament has a leaf for each thing up to the next power of two,
  // and as many nodes above them: at most four nodes a thing.
  constexpr std::uint64_t per_thing = sizeof(std::uint64_t) + sizeof(std::uint32_t) + sizeof(Group<Value>) +
                                      4 * SparseLoop<Value, SmallerNearer>::node_bytes + sizeof(MergeStep);
  constexpr std::uint64_t per_pair = 2 * 2 * sizeof(Neighbour<Value>) + sizeof(ThingPair<Value>);
  return per_thing * count + per_pair * pairs;
}

template std::uint64_t sparse_loop_bytes<float>(std::size_t, std::size_t);
template std::uint64_t sparse_loop_bytes<double>(std::size_t, std::size_t);

template <class Value>
SparseRun<Value> run_sparse_merge_loop(std::size_t count, ThingPairs<Value>&& pairs, Value cutoff, DataKind kind,
                                       unsigned threads, std::pmr::memory_resource* memory, TieRule rule,
                                       const MergeWatch& watch) {
  if (!std::isfinite(cutoff)) throw std::invalid_argument("the cutoff must be a finite number");
  if (count >= (std::size_t{1} << 29)) throw std::invalid_argument("more things than the exact averages allow");
  if (pairs.size() >= (std::size_t{1} << 32)) throw std::invalid_argument("more pairs than the lists can place");
  threads = threads_to_use(threads);  // one count for every stage below
  SparseRun<Value> run;
  Stop stop(watch, count);
  auto stopped = [&] {
    run.stopped = stop.stopped() || !stop.ask(0);
    return run.stopped;
  };
  ListSpace<Value> space(memory);
  LaidOutLists<Value> lists;
  lists.layout = count_pairs(count, pairs, cutoff, kind, threads, stop);
  if (stopped()) return run;
  lists.entries = space.first_chunk(lists.layout.start.back());
  lay_out_pairs(pairs, lists.layout, lists.entries, cutoff, kind, true, threads, stop);
  if (stopped()) return run;
  const bool given_twice = some_pair_given_twice(lists.layout, lists.entries, threads, stop);
  if (stopped()) return run;
  if (given_twice) {
    tidy_pairs_given_twice(pairs, lists, cutoff, kind, threads, stop, run);
    if (stopped()) return run;
  } else {
    run.note.with_itself = lists.layout.with_itself;
    run.note.beyond_cutoff = lists.layout.beyond / 2;
    run.note.within_cutoff = (lists.layout.start.back() - lists.layout.beyond) / 2;
  }
  pairs = ThingPairs<Value>{};
  if (run.conflict || count < 2) return run;
  run.steps.reserve(count - 1);
  if (kind == DataKind::dissimilarity) {
    SparseLoop<Value, SmallerNearer> loop(space, lists, cutoff, threads, memory, rule, stop);
    if (!stopped()) loop.run(run, stop);
  } else {
    SparseLoop<Value, LargerNearer> loop(space, lists, cutoff, threads, memory, rule, stop);
    if (!stopped()) loop.run(run, stop);
  }
  return run;
}

template SparseRun<float> run_sparse_merge_loop(std::size_t, ThingPairs<float>&&, float, DataKind, unsigned,
                                                std::pmr::memory_resource*, TieRule, const MergeWatch&);
template SparseRun<double> run_sparse_merge_loop(std::size_t, ThingPairs<double>&&, double, DataKind, unsigned,
                                                 std::pmr::memory_resource*, TieRule, const MergeWatch&);

}  // namespace core
