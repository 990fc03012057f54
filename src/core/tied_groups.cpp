#include "core/tied_groups.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <span>

#include "core/group_average.h"
#include "core/row_bests.h"
#include "core/tie_links.h"
#include "core/tied_pairs.h"

namespace core {
namespace {

// Every pair of the live groups whose cell holds `value` linked, and counted.
template <class Order, class Value>
void link_tied_pairs(const GroupMatrix<Value>& groups, RowBests<Order>& bests, Value value,
                     std::vector<std::size_t>& rows, TieLinks& links, std::size_t& pair_count) {
  rows.clear();
  bests.rows_at(groups, value, rows);
  for_each_tied_pair(groups, bests, value, std::span<const std::size_t>(rows), [&](std::size_t r, std::size_t c) {
    links.link(r, c);
    ++pair_count;
  });
}

// The cells of the joined groups of one step, each computed from the cells
// as they stood before the step: cells[g][k] is the new cell between
// group g and the live group at k.
template <class Value>
class JoinedCells {
 public:
  JoinedCells(const GroupMatrix<Value>& groups, const std::vector<Parts>& joined, std::vector<std::int32_t>& group_at)
      : groups_(groups), joined_(joined), group_at_(group_at) {
    for (std::size_t g = 0; g < joined.size(); ++g) {
      for (const std::size_t p : joined[g]) group_at_[p] = static_cast<std::int32_t>(g);
    }
  }
  ~JoinedCells() {
    for (const Parts& parts : joined_) {
      for (const std::size_t p : parts) group_at_[p] = -1;
    }
  }
  JoinedCells(const JoinedCells&) = delete;
  JoinedCells& operator=(const JoinedCells&) = delete;

  // The column of group g: the average over its parts to each group left
  // alone, over both groups' parts to another joined group's first part.
  // Other parts of other joined groups leave use in this step; they get
  // the plain average, a finite value no search will see.
  void fill_column(std::size_t g, std::vector<Value>& column) {
    const Parts& parts = joined_[g];
    column.resize(groups_.width());
    for (std::size_t k = 0; k < groups_.width(); ++k) {
      if (!groups_.is_live(k)) continue;
      const std::int32_t other = group_at_[k];
      if (other == static_cast<std::int32_t>(g)) continue;
      if (other >= 0 && joined_[static_cast<std::size_t>(other)].front() == k) {
        column[k] = between(g, static_cast<std::size_t>(other));
        continue;
      }
      terms_.clear();
      for (const std::size_t p : parts) {
        terms_.push_back({static_cast<double>(groups_.size(p)), static_cast<double>(groups_.column_cell(k, p))});
      }
      column[k] = group_average<Value>(terms_);
    }
  }

 private:
  // The average over the parts of two joined groups, the same whichever
  // comes first: cells are read in the columns of the one whose first
  // position is the smaller.
  Value between(std::size_t g, std::size_t h) {
    const Parts& columns = joined_[std::min(g, h)];
    const Parts& rows = joined_[std::max(g, h)];
    terms_.clear();
    for (const std::size_t c : columns) {
      for (const std::size_t r : rows) {
        const double weight = static_cast<double>(groups_.size(c)) * static_cast<double>(groups_.size(r));
        terms_.push_back({weight, static_cast<double>(groups_.column_cell(r, c))});
      }
    }
    return group_average<Value>(terms_);
  }

  const GroupMatrix<Value>& groups_;
  const std::vector<Parts>& joined_;
  std::vector<std::int32_t>& group_at_;  // by position: the joined group, or -1
  std::vector<WeightedTerm> terms_;
};

// The farthest proximity between two parts: the worst cell among them.
template <class Order, class Value>
double farthest_between_parts(const GroupMatrix<Value>& groups, const Parts& parts, Value closest) {
  Value farthest = closest;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t j = i + 1; j < parts.size(); ++j) {
      const Value cell = groups.upper_cell(parts[i], parts[j]);
      if (Order::better(farthest, cell)) farthest = cell;
    }
  }
  return static_cast<double>(farthest);
}

template <class Order, class Value>
class TiedLoop {
 public:
  TiedLoop(GroupMatrix<Value>& groups, const MergeWatch& watch, MergeRun& run)
      : groups_(groups),
        bests_(groups),
        watch_(watch),
        run_(run),
        merge_count_(static_cast<std::int32_t>(groups.width() - 1)),
        links_(groups.width()),
        group_at_(groups.width(), -1),
        joined_cells_(groups.width()) {
    moves_.live.reserve(groups.width());
    moves_.new_position.reserve(groups.width());
  }

  void run(Value start) {
    while (made() < merge_count_) {
      const std::optional<ChosenPair> pair = bests_.choose(groups_, start);
      if (!pair) {
        run_.stuck_merge = made() + 1;
        return;
      }
      const auto value = static_cast<Value>(pair->merge_value);
      std::size_t pair_count = 0;
      link_tied_pairs(groups_, bests_, value, rows_, links_, pair_count);
      std::vector<Parts> joined = links_.take_groups();
      const bool goes_on = pair_count == 1 ? merge_pair(pair->keep_row, pair->drop_row, pair->merge_value)
                                           : join_groups(joined, value);
      if (!goes_on) return;
      if (groups_.worth_compacting()) {
        groups_.compact(moves_);
        bests_.compacted(groups_, moves_);
      }
    }
  }

 private:
  std::int32_t made() const { return static_cast<std::int32_t>(run_.steps.size()); }

  // The step of the rule `last`.
  bool merge_pair(std::size_t keep, std::size_t drop, double value) {
    const std::int32_t drop_label = groups_.label(drop);
    groups_.merge(keep, drop, joined_cells_);
    bests_.merged(groups_, keep, drop, joined_cells_);
    return record(groups_.label(keep), drop_label, groups_.size(keep), value);
  }

  bool join_groups(const std::vector<Parts>& joined, Value value) {
    std::vector<std::vector<Value>> columns(joined.size());
    std::vector<double> farthest(joined.size());
    {
      JoinedCells<Value> cells(groups_, joined, group_at_);
      for (std::size_t g = 0; g < joined.size(); ++g) {
        cells.fill_column(g, columns[g]);
        farthest[g] = farthest_between_parts<Order>(groups_, joined[g], value);
      }
    }
    for (std::size_t g = 0; g < joined.size(); ++g) {
      const Parts& parts = joined[g];
      const std::span<const std::size_t> drops = std::span<const std::size_t>(parts).subspan(1);
      labels_.clear();
      sizes_.clear();
      for (const std::size_t p : parts) {
        labels_.push_back(groups_.label(p));
        sizes_.push_back(groups_.size(p));
      }
      groups_.join(parts.front(), drops, columns[g], joined_cells_);
      bests_.joined(groups_, parts.front(), drops, joined_cells_);
      const std::int32_t first_merge = made() + 1;
      std::int32_t size = sizes_.front();
      for (std::size_t i = 1; i < parts.size(); ++i) {
        size += sizes_[i];
        if (!record(labels_.front(), labels_[i], size, static_cast<double>(value))) return false;
      }
      if (parts.size() > 2) {
        run_.joined.push_back(JoinedGroup{first_merge, made(), static_cast<double>(value), farthest[g]});
      }
    }
    return true;
  }

  // Records a merge of the groups so labelled into one of `size` things;
  // whether the loop goes on.
  bool record(std::int32_t keep_label, std::int32_t drop_label, std::int32_t size, double value) {
    const std::int32_t number = made() + 1;
    run_.steps.push_back(MergeStep{keep_label, drop_label, size, number, value});
    if (!watch_ || watch_(number, merge_count_)) return true;
    run_.stopped = true;
    return false;
  }

  GroupMatrix<Value>& groups_;
  RowBests<Order> bests_;
  const MergeWatch& watch_;
  MergeRun& run_;
  std::int32_t merge_count_;
  TieLinks links_;
  std::vector<std::size_t> rows_;
  std::vector<std::int32_t> group_at_;
  std::vector<Value> joined_cells_;
  std::vector<std::int32_t> labels_, sizes_;  // of the parts of a joined group
  typename GroupMatrix<Value>::Moves moves_;
};

}  // namespace

template <class Order, class Value>
void run_tied_groups(GroupMatrix<Value>& groups, Value start, const MergeWatch& watch, MergeRun& run) {
  if (groups.width() < 2) return;
  TiedLoop<Order, Value> loop(groups, watch, run);
  loop.run(start);
}

template void run_tied_groups<SmallestFirst<float>>(GroupMatrix<float>&, float, const MergeWatch&, MergeRun&);
template void run_tied_groups<LargestFirst<float>>(GroupMatrix<float>&, float, const MergeWatch&, MergeRun&);
template void run_tied_groups<SmallestFirst<double>>(GroupMatrix<double>&, double, const MergeWatch&, MergeRun&);
template void run_tied_groups<LargestFirst<double>>(GroupMatrix<double>&, double, const MergeWatch&, MergeRun&);

}  // namespace core
