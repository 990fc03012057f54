#include "core/sparse_merge_loop.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/weighted_average.h"

namespace core {
namespace {

// Runs work(first, last) on consecutive slices of [0, count) taken by
// `threads` threads as they come free, so that things of many pairs do not
// hold one thread back. Each slice's work writes only what belongs to it.
template <class Work>
void for_each_slice(std::size_t count, unsigned threads, const Work& work) {
  constexpr std::size_t slice = 4096;
  std::atomic<std::size_t> next{0};
  auto take_slices = [&] {
    for (std::size_t first; (first = next.fetch_add(slice)) < count;) work(first, std::min(count, first + slice));
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads && t * slice < count; ++t) {
    try {
      helpers.emplace_back(take_slices);
    } catch (const std::system_error&) {
      break;
    }
  }
  take_slices();
  for (std::thread& helper : helpers) helper.join();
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
// was given, where the same pair stands in the other group's list, and the
// value the dense loop holds for it. While the lists are set up, `twin`
// holds the pair's place in the input.
template <class Value>
struct Neighbour {
  std::uint32_t tagged;  // the other group's position in the low 31 bits; the top bit: all pairs given
  std::uint32_t twin;
  Value value;

  static constexpr std::uint32_t all_given = std::uint32_t{1} << 31;
  std::uint32_t group() const { return tagged & ~all_given; }
  bool complete() const { return (tagged & all_given) != 0; }
  void set(std::uint32_t group, bool complete) { tagged = group | (complete ? all_given : 0); }
};

template <class Value>
using NeighbourLists = std::vector<std::vector<Neighbour<Value>>>;

unsigned threads_to_use(unsigned threads) {
  return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// --- Setting up the lists -----------------------------------------------

template <class Value>
struct PairCounts {
  std::vector<std::uint32_t> degree;  // by position
  std::size_t with_itself = 0;
};

template <class Value>
PairCounts<Value> count_pairs(std::size_t count, const ThingPairs<Value>& pairs, unsigned threads) {
  std::vector<PairCounts<Value>> shares(std::min<std::size_t>(threads, std::max<std::size_t>(1, pairs.block_count())));
  std::atomic<std::size_t> next{0};
  std::atomic<bool> out_of_range{false};
  // The counts are made here, not on the threads, so that their memory
  // goes back where the lists will take it.
  for (PairCounts<Value>& share : shares) share.degree.assign(count, 0);
  auto count_blocks = [&](PairCounts<Value>& share) {
    for (std::size_t b; (b = next.fetch_add(1)) < pairs.block_count();) {
      const ThingPair<Value>* const block = pairs.block(b);
      for (std::size_t i = 0; i < pairs.pairs_in_block(b); ++i) {
        const ThingPair<Value>& pair = block[i];
        if (pair.first < 1 || pair.second < 1 || static_cast<std::size_t>(pair.first) > count ||
            static_cast<std::size_t>(pair.second) > count || !std::isfinite(pair.value)) {
          out_of_range = true;
          continue;
        }
        if (pair.first == pair.second) {
          ++share.with_itself;
          continue;
        }
        ++share.degree[static_cast<std::size_t>(pair.first) - 1];
        ++share.degree[static_cast<std::size_t>(pair.second) - 1];
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < shares.size(); ++t) helpers.emplace_back(count_blocks, std::ref(shares[t]));
  count_blocks(shares[0]);
  for (std::thread& helper : helpers) helper.join();
  if (out_of_range) throw std::invalid_argument("a pair names a thing out of range or holds a value that is not finite");
  for (std::size_t t = 1; t < shares.size(); ++t) {
    for (std::size_t p = 0; p < count; ++p) shares[0].degree[p] += shares[t].degree[p];
    shares[0].with_itself += shares[t].with_itself;
  }
  return std::move(shares[0]);
}

// Each pair goes into the lists of both its things, with its place in the
// input, in the order of the input. Each thread fills the lists of a band
// of things holding about as many entries as the others, reading all the
// pairs: the scattered writes, which cost the most, are shared.
template <class Value>
NeighbourLists<Value> fill_lists(std::size_t count, ThingPairs<Value>& pairs, const std::vector<std::uint32_t>& degree,
                                 unsigned threads) {
  NeighbourLists<Value> lists(count);
  std::size_t entries = 0;
  for (std::size_t p = 0; p < count; ++p) {
    lists[p].reserve(degree[p]);
    entries += degree[p];
  }
  const std::size_t bands = std::max<std::size_t>(1, std::min<std::size_t>(threads, entries / 100000 + 1));
  std::vector<std::uint32_t> bounds{0};
  for (std::size_t p = 0, sum = 0; p < count; ++p) {
    sum += degree[p];
    if (bounds.size() < bands && sum * bands >= bounds.size() * entries) bounds.push_back(static_cast<std::uint32_t>(p + 1));
  }
  while (bounds.size() <= bands) bounds.push_back(static_cast<std::uint32_t>(count));
  auto fill_band = [&](std::size_t band) {
    const std::uint32_t low = bounds[band], high = bounds[band + 1];
    std::size_t index = 0;
    for (std::size_t b = 0; b < pairs.block_count(); ++b) {
      const ThingPair<Value>* const block = pairs.block(b);
      for (std::size_t i = 0; i < pairs.pairs_in_block(b); ++i, ++index) {
        const ThingPair<Value>& pair = block[i];
        const auto first = static_cast<std::uint32_t>(pair.first - 1), second = static_cast<std::uint32_t>(pair.second - 1);
        if (first == second) continue;
        const auto place = static_cast<std::uint32_t>(index);
        if (first >= low && first < high) lists[first].push_back({second | Neighbour<Value>::all_given, place, pair.value});
        if (second >= low && second < high) lists[second].push_back({first | Neighbour<Value>::all_given, place, pair.value});
      }
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t band = 1; band < bands; ++band) {
    try {
      helpers.emplace_back(fill_band, band);
    } catch (const std::system_error&) {
      fill_band(band);
    }
  }
  fill_band(0);
  for (std::thread& helper : helpers) helper.join();
  pairs = ThingPairs<Value>{};
  return lists;
}

struct ListFindings {
  std::size_t within = 0, beyond = 0, repeated = 0;
  std::optional<ConflictingPair> conflict;  // the one whose second value comes first in the input
};

// Sorts a thing's list by the other thing and then by the place in the
// input, finds a pair given with two values, and keeps one entry of each
// pair within the cutoff. Each pair is counted in the list of its smaller
// thing only.
template <class Value>
void tidy_list(std::size_t position, std::vector<Neighbour<Value>>& list, Value cutoff, DataKind kind,
               ListFindings& findings) {
  std::sort(list.begin(), list.end(), [](const Neighbour<Value>& a, const Neighbour<Value>& b) {
    return a.tagged != b.tagged ? a.tagged < b.tagged : a.twin < b.twin;
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size();) {
    std::size_t end = i + 1;
    for (; end < list.size() && list[end].tagged == list[i].tagged; ++end) {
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
  // The capacity left over is not given back: a list made anew on this
  // thread would take memory that the thread keeps for itself.
  list.resize(kept);
}

// Where the same pair stands in the other group's list.
template <class Value>
void find_twins(NeighbourLists<Value>& lists, std::size_t first, std::size_t last) {
  for (std::size_t p = first; p < last; ++p) {
    for (Neighbour<Value>& entry : lists[p]) {
      const std::vector<Neighbour<Value>>& other = lists[entry.group()];
      const auto place = std::partition_point(other.begin(), other.end(), [&](const Neighbour<Value>& e) {
        return e.group() < static_cast<std::uint32_t>(p);
      });
      entry.twin = static_cast<std::uint32_t>(place - other.begin());
    }
  }
}

// --- The loop -------------------------------------------------------------

template <class Value, class Order>
class SparseLoop {
 public:
  SparseLoop(NeighbourLists<Value>&& lists, Value cutoff, unsigned threads)
      : lists_(std::move(lists)),
        cutoff_(cutoff),
        size_(lists_.size(), 1),
        mark_(lists_.size(), 0),
        value_(std::bit_ceil(std::max<std::size_t>(lists_.size(), 1)), Order::template worst<Value>()),
        column_(value_.size(), stale),
        leaves_(value_.size()),
        winner_(2 * leaves_) {
    for_each_slice(lists_.size(), threads, [&](std::size_t first, std::size_t last) {
      for (std::size_t r = first; r < last; ++r) search_row(r);
    });
    replay_all();
  }

  void run(SparseRun<Value>& run) {
    const std::size_t count = lists_.size();
    std::int32_t number = 1;
    for (; static_cast<std::size_t>(number) < count; ++number) {
      const std::optional<std::pair<std::uint32_t, std::uint32_t>> pair = choose();
      if (!pair) break;
      const auto [keep, drop] = *pair;
      const Value value = value_[keep];
      const bool complete = merge(keep, drop);
      if (!complete && run.certain_merge == 0) run.certain_merge = number;
      run.steps.push_back(step(keep, drop, number, value));
    }
    join_the_rest_at_cutoff(number, run);
  }

 private:
  static constexpr std::int32_t stale = -1;  // the column of a stale row and of a row without cells after it
  static constexpr std::uint32_t handled = std::numeric_limits<std::uint32_t>::max();

  MergeStep step(std::uint32_t keep, std::uint32_t drop, std::int32_t number, Value value) const {
    return MergeStep{static_cast<std::int32_t>(keep + 1), static_cast<std::int32_t>(drop + 1), size_[keep], number,
                     static_cast<decltype(MergeStep::merge_value)>(value)};
  }

  // The pair the dense search would choose while a stored value is nearer
  // than the cutoff; none once every cell of the dense matrix holds it.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> choose() {
    for (;;) {
      const std::size_t row = winner_[1];
      if (value_[row] == Order::template worst<Value>()) return std::nullopt;
      if (column_[row] == stale) {
        search_row(row);
        replay_from(row);
        continue;
      }
      if (!Order::better(value_[row], cutoff_)) return std::nullopt;
      return std::pair{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column_[row])};
    }
  }

  // Every cell is at the cutoff: the last pair in scan order is the last
  // two live groups, and the average of the cutoff with itself is the
  // cutoff.
  void join_the_rest_at_cutoff(std::int32_t number, SparseRun<Value>& run) {
    std::vector<std::uint32_t> live;
    for (std::size_t p = 0; p < lists_.size(); ++p) {
      if (size_[p] != 0) live.push_back(static_cast<std::uint32_t>(p));
    }
    NeighbourLists<Value>().swap(lists_);
    for (std::size_t i = live.size(); i-- > 1; ++number) {
      size_[live[i - 1]] += size_[live[i]];
      if (run.certain_merge == 0) run.certain_merge = number;
      run.steps.push_back(step(live[i - 1], live[i], number, cutoff_));
    }
  }

  // Joins the group at `drop` into the group at `keep` (keep < drop), as
  // the dense loop does, for the cells that are not at the cutoff on both
  // sides. Returns whether every pair of things between the two groups was
  // given.
  bool merge(std::uint32_t keep, std::uint32_t drop) {
    std::vector<Neighbour<Value>>& keep_list = lists_[keep];
    std::vector<Neighbour<Value>>& drop_list = lists_[drop];
    const WeightedAverage<Value> average(size_[keep], size_[drop]);
    for (std::size_t i = 0; i < keep_list.size(); ++i) mark_[keep_list[i].group()] = static_cast<std::uint32_t>(i + 1);
    const std::size_t at_drop = mark_[drop] - 1;
    const bool complete = keep_list[at_drop].complete();
    std::size_t drop_only = 0;
    for (const Neighbour<Value>& entry : drop_list) drop_only += entry.group() != keep && mark_[entry.group()] == 0;
    keep_list.reserve(keep_list.size() + drop_only);
    const std::size_t keep_original = keep_list.size();
    // Every cell of the keep group's row changes: its best is found on the way.
    RowBest keep_best{keep};

    for (std::size_t j = 0; j < drop_list.size(); ++j) {
      const Neighbour<Value> entry = drop_list[j];
      const std::uint32_t other = entry.group();
      if (other == keep) continue;
      std::vector<Neighbour<Value>>& other_list = lists_[other];
      Value joined;
      if (mark_[other] != 0) {  // a neighbour of both
        Neighbour<Value>& at_keep = keep_list[mark_[other] - 1];
        joined = average(at_keep.value, entry.value);
        const bool all_given = at_keep.complete() && entry.complete();
        at_keep.value = joined;
        at_keep.set(other, all_given);
        Neighbour<Value>& mirror = other_list[at_keep.twin];
        mirror.value = joined;
        mirror.set(keep, all_given);
        remove_entry(other, entry.twin);
        mark_[other] = handled;
      } else {  // of the drop group only: the keep group's cell is at the cutoff
        joined = average(cutoff_, entry.value);
        const auto place = static_cast<std::uint32_t>(keep_list.size());
        keep_list.push_back(Neighbour<Value>{other, entry.twin, joined});
        other_list[entry.twin] = Neighbour<Value>{keep, place, joined};
      }
      cell_joined(other, keep, drop, joined);
      keep_best.take(joined, other);
    }
    for (std::size_t i = 0; i < keep_original; ++i) {  // of the keep group only
      Neighbour<Value>& entry = keep_list[i];
      const std::uint32_t other = entry.group();
      const bool done = other == drop || mark_[other] == handled;
      mark_[other] = 0;
      if (done) continue;
      const Value joined = average(entry.value, cutoff_);
      entry.value = joined;
      entry.set(other, false);
      Neighbour<Value>& mirror = lists_[other][entry.twin];
      mirror.value = joined;
      mirror.set(keep, false);
      cell_joined(other, keep, drop, joined);
      keep_best.take(joined, other);
    }
    remove_entry(keep, static_cast<std::uint32_t>(at_drop));
    std::vector<Neighbour<Value>>().swap(drop_list);

    size_[keep] += size_[drop];
    size_[drop] = 0;
    value_[drop] = Order::template worst<Value>();
    column_[drop] = stale;
    replay_from(drop);
    value_[keep] = keep_best.value;
    column_[keep] = keep_best.column;
    replay_from(keep);
    return complete;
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

  // Takes entry `place` out of a group's list; the last entry moves into
  // its place, and its twin is told.
  void remove_entry(std::uint32_t group, std::uint32_t place) {
    std::vector<Neighbour<Value>>& list = lists_[group];
    if (place + 1 != list.size()) {
      list[place] = list.back();
      lists_[list[place].group()][list[place].twin].twin = place;
    }
    list.pop_back();
  }

  // Row `row`'s cell at `keep` now holds `joined`, and its cell at `drop`
  // left use. Rows after the keep group see the kept cell in the keep
  // group's own row.
  void cell_joined(std::uint32_t row, std::uint32_t keep, std::uint32_t drop, Value joined) {
    Value& value = value_[row];
    std::int32_t& column = column_[row];
    const auto keep_column = static_cast<std::int32_t>(keep), drop_column = static_cast<std::int32_t>(drop);
    if (row > keep) {
      if (row < drop && column == drop_column) column = stale;
      return;
    }
    if (Order::better(joined, value)) {  // better than every other cell of the row
      value = joined;
      column = keep_column;
      replay_from(row);
    } else if (column == stale) {
      // Still no cell better than the bound.
    } else if (column == keep_column) {
      // No later column ties with it, so it stays the last best when it stays as good.
      if (joined != value) column = stale;
    } else if (column == drop_column) {
      column = stale;  // a tie with the joined cell could also lie between keep and drop
    } else if (joined == value && keep_column > column) {
      column = keep_column;
    }
  }

  // The row's exact best: the last of its cells after the diagonal that
  // holds the best value.
  void search_row(std::size_t row) {
    RowBest best{static_cast<std::uint32_t>(row)};
    for (const Neighbour<Value>& entry : lists_[row]) best.take(entry.value, entry.group());
    value_[row] = best.value;
    column_[row] = best.column;
  }

  // The tournament of the rows: the better value wins, the later row a tie.
  std::uint32_t play(std::uint32_t left, std::uint32_t right) const {
    return Order::better(value_[left], value_[right]) ? left : right;
  }
  void replay_from(std::size_t row) {
    for (std::size_t node = (leaves_ + row) / 2; node >= 1; node /= 2) {
      winner_[node] = play(winner_[2 * node], winner_[2 * node + 1]);
    }
  }
  void replay_all() {
    for (std::size_t p = 0; p < leaves_; ++p) winner_[leaves_ + p] = static_cast<std::uint32_t>(p);
    for (std::size_t node = leaves_ - 1; node >= 1; --node) winner_[node] = play(winner_[2 * node], winner_[2 * node + 1]);
  }

  NeighbourLists<Value> lists_;  // by position: thing t and the group it names stand at t - 1
  Value cutoff_;
  std::vector<std::int32_t> size_;   // 0 once absorbed
  std::vector<std::uint32_t> mark_;  // during a merge: the place + 1 of a group in the keep group's list
  // By row: the best value after the diagonal (a bound while stale) and
  // its column.
  std::vector<Value> value_;
  std::vector<std::int32_t> column_;
  std::size_t leaves_;
  std::vector<std::uint32_t> winner_;
};

}  // namespace

template <class Value>
SparseRun<Value> run_sparse_merge_loop(std::size_t count, ThingPairs<Value>&& pairs, Value cutoff, DataKind kind,
                                       unsigned threads) {
  if (!std::isfinite(cutoff)) throw std::invalid_argument("the cutoff must be a finite number");
  if (count >= (std::size_t{1} << 29)) throw std::invalid_argument("more things than the exact averages allow");
  if (pairs.size() >= (std::size_t{1} << 32)) throw std::invalid_argument("more pairs than the lists can place");
  threads = threads_to_use(threads);
  SparseRun<Value> run;
  PairCounts<Value> counts = count_pairs(count, pairs, threads);
  run.note.with_itself = counts.with_itself;
  NeighbourLists<Value> lists = fill_lists(count, pairs, counts.degree, threads);
  std::vector<std::uint32_t>().swap(counts.degree);

  std::vector<ListFindings> findings(count);
  for_each_slice(count, threads, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) tidy_list(p, lists[p], cutoff, kind, findings[p]);
  });
  for (const ListFindings& found : findings) {
    run.note.within_cutoff += found.within;
    run.note.beyond_cutoff += found.beyond;
    run.note.repeated += found.repeated;
    if (found.conflict && (!run.conflict || found.conflict->second_index < run.conflict->second_index)) {
      run.conflict = found.conflict;
    }
  }
  std::vector<ListFindings>().swap(findings);
  if (run.conflict) return run;
  for_each_slice(count, threads, [&](std::size_t first, std::size_t last) { find_twins(lists, first, last); });

  if (count < 2) return run;
  run.steps.reserve(count - 1);
  if (kind == DataKind::dissimilarity) {
    SparseLoop<Value, SmallerNearer>(std::move(lists), cutoff, threads).run(run);
  } else {
    SparseLoop<Value, LargerNearer>(std::move(lists), cutoff, threads).run(run);
  }
  return run;
}

template SparseRun<float> run_sparse_merge_loop(std::size_t, ThingPairs<float>&&, float, DataKind, unsigned);
template SparseRun<double> run_sparse_merge_loop(std::size_t, ThingPairs<double>&&, double, DataKind, unsigned);

}  // namespace core
