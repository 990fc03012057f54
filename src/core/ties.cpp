/*
 * Replays a recorded run of merges on a table of its own and reports the steps at which two or
 * more pairs of groups held the step's value. Both public functions turn away cells that are not
 * finite, answer an empty list for fewer than two things, then build the table and hand it to one
 * replay, whose order follows the data kind. The replay looks for a step's ties before it makes
 * that step's merge, since the merge changes the cells the ties are read from. The steps must
 * therefore come in the order the run made them.
 */
#include "core/ties.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/group_matrix.h"
#include "core/rounding.h"
#include "core/row_bests.h"
#include "core/thread_team.h"
#include "core/tied_pairs.h"

namespace core {
namespace {

// The steps of a run made again on the merge loop's table and row bests,
// each step's tied pairs counted before its merge.
template <class Order, class Value = typename Order::value_type>
class TieReplay {
 public:
  TieReplay(GroupMatrix<Value>& groups, bool symmetric, std::size_t listed_pairs)
      : groups_(groups),
        bests_(groups),
        symmetric_(symmetric),
        listed_pairs_(listed_pairs),
        position_of_(groups.width() + 1),
        seen_at_(groups.width(), 0),
        joined_(groups.width()) {
    // Labels count from 1 and positions from 0: before the first merge label p + 1 stands at
    // position p, and entry 0 stays unused.
    for (std::size_t p = 0; p < groups.width(); ++p) position_of_[p + 1] = p;
    moves_.live.reserve(groups.width());
    moves_.new_position.reserve(groups.width());
  }

  std::vector<TiedMerge> ties(std::span<const MergeStep> steps) {
    std::vector<TiedMerge> found;
    for (const MergeStep& step : steps) {
      if (std::optional<TiedMerge> tie = tie_at(step)) found.push_back(std::move(*tie));
      merge(step);
    }
    return found;
  }

 private:
  std::optional<TiedMerge> tie_at(const MergeStep& step) {
    // A float cell widened to double and cast back is the same float, so the comparisons with
    // cells below can be exact.
    const auto value = static_cast<Value>(step.merge_value);
    // The rows at the best value are found once the search has brought
    // the rows that might hold it up to date.
    const std::optional<ChosenPair> best = bests_.choose(groups_, Order::worst);
    // A different best value means that the table and the steps have parted. The walk over the
    // tied pairs needs rows whose best is exactly `value`, so the replay cannot go on from here.
    if (!best || static_cast<Value>(best->merge_value) != value) {
      throw std::invalid_argument("tied_merges: merge " + std::to_string(step.merge_number) +
                                  " does not join at the closest value left");
    }
    rows_.clear();
    bests_.rows_at(groups_, value, rows_);
    std::size_t pair_count = 0;
    bool shared = false;  // whether a group stands in two of the pairs
    pairs_.clear();
    // A new number per step makes all older marks in seen_at_ stale without clearing the vector.
    // It is raised before its first use, so the initial zeros match no step.
    ++epoch_;
    for_each_tied_pair(groups_, bests_, value, std::span<const std::size_t>(rows_), [&](std::size_t r, std::size_t c) {
      ++pair_count;
      // The limit cuts the list only: pair_count goes on counting, and the test for shared groups
      // still sees each pair.
      if (pairs_.size() < listed_pairs_) pairs_.push_back(GroupPair{groups_.label(r), groups_.label(c)});
      // Tested before this pair leaves its own marks, or each pair would find itself. With pairs
      // (0, 2) and (2, 5) the first marks 0 and 2, and the second finds 2 marked, so a group is
      // shared; (0, 2) and (3, 5) share none.
      shared = shared || seen_at_[r] == epoch_ || seen_at_[c] == epoch_;
      seen_at_[r] = seen_at_[c] = epoch_;
    });
    if (pair_count < 2) return std::nullopt;
    // A shared group settles the matter whether or not the matrix is symmetric; symmetry counts
    // only when the pairs are disjoint.
    const TieEffect effect = shared ? TieEffect::another_tree
                             : symmetric_ ? TieEffect::same_tree
                                          : TieEffect::perhaps_another_tree;
    // pairs_ is copied, not moved, so that it keeps its memory for the next step.
    return TiedMerge{step.merge_number, static_cast<double>(value), pair_count, pairs_,
                     GroupPair{step.keep_label, step.drop_label}, effect};
  }

  void merge(const MergeStep& step) {
    const std::size_t keep = position_of_[static_cast<std::size_t>(step.keep_label)];
    const std::size_t drop = position_of_[static_cast<std::size_t>(step.drop_label)];
    groups_.merge(keep, drop, joined_);
    bests_.merged(groups_, keep, drop, joined_);
    // Without compaction the joined group stays at `keep` under the same label, so position_of_
    // still holds.
    if (!groups_.worth_compacting()) return;
    groups_.compact(moves_);
    // Has to follow compact, which fills moves_ with where the rows went.
    bests_.compacted(groups_, moves_);
    // The live groups now fill positions 0 to live_count() - 1. Entries of labels already merged
    // away keep outdated positions, which does no harm as long as later steps name live groups
    // only.
    for (std::size_t q = 0; q < groups_.live_count(); ++q) position_of_[static_cast<std::size_t>(groups_.label(q))] = q;
  }

  GroupMatrix<Value>& groups_;
  RowBests<Order> bests_;
  bool symmetric_;
  std::size_t listed_pairs_;
  std::vector<std::size_t> position_of_;  // by label, for the live groups
  std::vector<unsigned> seen_at_;         // by position: the last step that met the group in a pair
  unsigned epoch_ = 0;
  // Kept from step to step, so that the replay allocates once.
  std::vector<std::size_t> rows_;
  std::vector<GroupPair> pairs_;
  std::vector<Value> joined_;
  typename GroupMatrix<Value>::Moves moves_;
};

template <class Value>
std::vector<TiedMerge> replayed_ties(GroupMatrix<Value>& groups, DataKind kind, bool symmetric,
                                     std::span<const MergeStep> steps, std::size_t listed_pairs) {
  // For dissimilarities the smallest cell is the closest pair, for the other kind the largest.
  if (kind == DataKind::dissimilarity) {
    return TieReplay<SmallestFirst<Value>>(groups, symmetric, listed_pairs).ties(steps);
  }
  return TieReplay<LargestFirst<Value>>(groups, symmetric, listed_pairs).ties(steps);
}

// The team of a replay on `count` things, as a run would have it.
std::unique_ptr<ThreadTeam> team_for(std::size_t count, const LoopThreads& threads) {
  const unsigned size = threads_for(count, threads);
  // With one thread there is no team, and the callers pass the null pointer on to the table.
  return size <= 1 ? nullptr : std::make_unique<ThreadTeam>(size);
}

}  // namespace

template <class Value>
std::optional<std::vector<TiedMerge>> tied_merges(BasicProximityMatrix<Value> matrix, DataKind kind,
                                                  std::span<const MergeStep> steps, std::size_t listed_pairs,
                                                  const LoopThreads& threads) {
  const NearestRounding rounding;  // its merges are those of the merge loop
  const std::unique_ptr<ThreadTeam> team = team_for(matrix.count(), threads);
  // The merge loop's own test, so that the replay takes the loop's way.
  const OffDiagonal cells = inspect_off_diagonal(matrix, team.get());
  // No value here means that ties were not looked for; the empty list below means that there can
  // be none.
  if (!cells.finite) return std::nullopt;
  if (matrix.count() < 2) return std::vector<TiedMerge>{};
  // The table holds a bare pointer to the team, so the team is declared first and destroyed after
  // it.
  GroupMatrix<Value> groups(matrix, cells.symmetric_bit_for_bit, WalkSharing{team.get(), threads.fewest_shared_rows});
  return replayed_ties(groups, kind, cells.symmetric_bit_for_bit, steps, listed_pairs);
}

template <class Value>
std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<Value> condensed, std::size_t count,
                                                               DataKind kind, std::span<const MergeStep> steps,
                                                               std::size_t listed_pairs, const LoopThreads& threads) {
  // Named and declared first, so that it lives until the replay has returned; a temporary would
  // end with its own statement.
  const NearestRounding rounding;
  // An empty span passes this test, so that fewer than two things get the empty list and not the
  // missing value.
  if (!std::all_of(condensed.begin(), condensed.end(), [](Value cell) { return std::isfinite(cell); })) {
    return std::nullopt;
  }
  if (count < 2) return std::vector<TiedMerge>{};
  const std::unique_ptr<ThreadTeam> team = team_for(count, threads);
  GroupMatrix<Value> groups(condensed, count, WalkSharing{team.get(), threads.fewest_shared_rows});
  // One cell stands for both directions of a pair, so the replay is told the matrix is symmetric
  // and never answers perhaps_another_tree.
  return replayed_ties(groups, kind, true, steps, listed_pairs);
}

// The templates are defined in this source file, so the float and double forms that others link to
// are instantiated here.
template std::optional<std::vector<TiedMerge>> tied_merges(ProximityMatrix, DataKind, std::span<const MergeStep>,
                                                           std::size_t, const LoopThreads&);
template std::optional<std::vector<TiedMerge>> tied_merges(DoubleProximityMatrix, DataKind,
                                                           std::span<const MergeStep>, std::size_t,
                                                           const LoopThreads&);
template std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<float>, std::size_t, DataKind,
                                                                        std::span<const MergeStep>, std::size_t,
                                                                        const LoopThreads&);
template std::optional<std::vector<TiedMerge>> tied_merges_in_condensed(std::span<double>, std::size_t, DataKind,
                                                                        std::span<const MergeStep>, std::size_t,
                                                                        const LoopThreads&);

}  // namespace core
