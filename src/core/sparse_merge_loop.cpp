#include "core/sparse_merge_loop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/fetch_ahead.h"
#include "core/group_average.h"
#include "core/list_layout.h"
#include "core/list_space.h"
#include "core/proximity_order.h"
#include "core/row_best.h"
#include "core/row_tournament.h"
#include "core/sparse_threads.h"
#include "core/tie_links.h"
#include "core/weighted_average.h"

namespace core {
namespace {

// A group as the loop keeps it: its list, and its row's best cell after
// the diagonal, in one line of memory (half of one in single precision):
// a merge meets each neighbour's group once.
template <class Value>
struct alignas(sizeof(Value) == 4 ? 32 : 64) Group {
  Neighbour<Value>* list = nullptr;
  std::uint32_t used = 0;  // the entries of the span in use, gone ones among them
  std::uint32_t room = 0;  // the entries the span holds
  std::int32_t column = stale_column;
  std::int32_t size = 1;     // 0 once absorbed
  std::uint32_t mark = 0;    // during a merge: the place + 1 of the group among the neighbours
  Value best;                // a bound while the row is stale
};

template <class Order>  // SmallestFirst or LargestFirst, of the cells' type
class SparseLoop {
 public:
  using Value = typename Order::value_type;
  using Entry = Neighbour<Value>;

  SparseLoop(ListSpace<Value>& space, const LaidOutLists<Value>& lists, Value cutoff, unsigned threads,
             std::pmr::memory_resource* memory, TieRule rule, SparseStop& stop)
      : space_(space),
        cutoff_(cutoff),
        rule_(rule),
        groups_(lists.layout.within.size(), memory),
        tournament_(groups_.size(), memory) {
    for_each_thing_slice(groups_.size(), threads, stop, [&](std::size_t first, std::size_t last) {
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

  void run(SparseRun<Value>& run, SparseStop& stop) {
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

  MergeStep step(std::uint32_t keep, std::uint32_t drop, std::int32_t number, Value value) const {
    return MergeStep{static_cast<std::int32_t>(keep + 1), static_cast<std::int32_t>(drop + 1), groups_[keep].size,
                     number, static_cast<decltype(MergeStep::merge_value)>(value)};
  }

  // The pair the dense search would choose while a stored value is nearer
  // than the cutoff; none once every cell of the dense matrix holds it.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> choose() {
    for (;;) {
      const auto row = static_cast<std::uint32_t>(tournament_.winner());
      if (row >= groups_.size()) return std::nullopt;
      Group<Value>& group = groups_[row];
      if (group.best == Order::worst) return std::nullopt;
      if (group.column == stale_column) {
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
    drop.best = Order::worst;
    drop.column = stale_column;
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
    fetch_for_writing(list + joining.at);
    if (joining.drop_at != none) fetch_for_writing(list + joining.drop_at);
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
    Value value = Order::worst;
    std::int32_t column = stale_column;
    void take(Value cell, std::uint32_t other) {
      if (other <= row) return;
      if (Order::better(cell, value) || (cell == value && static_cast<std::int32_t>(other) > column)) {
        value = cell;
        column = static_cast<std::int32_t>(other);
      }
    }
  };

  // Row `row`'s cell at `keep` now holds `joined`, and its cell at `drop`
  // left use (core/row_best.h).
  void cell_joined(std::uint32_t row, std::uint32_t keep, std::uint32_t drop, Value joined) {
    Group<Value>& group = groups_[row];
    const auto drop_column = static_cast<std::int32_t>(drop);
    const auto at_drop = [drop_column](std::int32_t column) { return column == drop_column; };
    if (row > keep) {
      lose_columns(group.column, at_drop);
    } else if (take_joined_cell<Order>(group.best, group.column, joined, static_cast<std::int32_t>(keep), at_drop)) {
      replay_from(row);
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

  void replay_from(std::size_t row) { tournament_.replay_from(row, groups_[row].best); }
  void replay_all() {
    tournament_.replay_all([this](std::size_t p) { return p < groups_.size() ? groups_[p].best : Order::worst; });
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
    tournament_.for_each_row_at(value, tied.nodes, [&](std::size_t row) {
      Group<Value>& group = groups_[row];
      if (group.column == stale_column) {
        search_row(row);
        replay_from(row);
        if (group.best != value || group.column == stale_column) return;
      }
      for (std::uint32_t e = 0; e < group.used; ++e) {
        const Entry& entry = group.list[e];
        if (entry.gone() || entry.group() <= row || entry.value != value) continue;
        tied.links.link(row, entry.group());
      }
    });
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
      part.best = Order::worst;
      part.column = stale_column;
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
  // part, and its cells at the group's other parts left use
  // (core/row_best.h).
  void outside_cell_joined(std::uint32_t row, std::uint32_t keep, std::int32_t g, Value joined) {
    Group<Value>& group = groups_[row];
    const auto at_part = [&](std::int32_t column) {
      return column != stale_column && tied_->joined_of[static_cast<std::size_t>(column)] == g;
    };
    if (row > keep) {
      lose_columns(group.column, at_part);
    } else if (take_joined_cell<Order>(group.best, group.column, joined, static_cast<std::int32_t>(keep), at_part)) {
      replay_from(row);
    }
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
  RowTournament<Order> tournament_;
  std::optional<TiedStep> tied_;  // under the group rule
};

}  // namespace

template <class Value>
std::uint64_t sparse_loop_bytes(std::size_t count, std::size_t pairs) {
  // The tournament has a leaf for each thing up to the next power of two,
  // and as many nodes above them: at most four nodes a thing.
  constexpr std::uint64_t per_thing = sizeof(std::uint64_t) + sizeof(std::uint32_t) + sizeof(Group<Value>) +
                                      4 * sizeof(typename RowTournament<SmallestFirst<Value>>::Node) +
                                      sizeof(MergeStep);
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
  SparseStop stop(watch, count);
  ListSpace<Value> space(memory);
  ListsOfPairs<Value> laid = lay_out_lists(count, pairs, cutoff, kind, threads, stop, space);
  run.note = laid.note;
  run.conflict = laid.conflict;
  if ((run.stopped = stop.stopped())) return run;
  pairs = ThingPairs<Value>{};
  if (run.conflict || count < 2) return run;
  run.steps.reserve(count - 1);
  if (kind == DataKind::dissimilarity) {
    SparseLoop<SmallestFirst<Value>> loop(space, laid.lists, cutoff, threads, memory, rule, stop);
    if (!(run.stopped = stop.ends_here())) loop.run(run, stop);
  } else {
    SparseLoop<LargestFirst<Value>> loop(space, laid.lists, cutoff, threads, memory, rule, stop);
    if (!(run.stopped = stop.ends_here())) loop.run(run, stop);
  }
  return run;
}

template SparseRun<float> run_sparse_merge_loop(std::size_t, ThingPairs<float>&&, float, DataKind, unsigned,
                                                std::pmr::memory_resource*, TieRule, const MergeWatch&);
template SparseRun<double> run_sparse_merge_loop(std::size_t, ThingPairs<double>&&, double, DataKind, unsigned,
                                                 std::pmr::memory_resource*, TieRule, const MergeWatch&);

}  // namespace core
