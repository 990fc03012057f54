#pragma once
// The multiscale bootstrap of a group-average tree: how sure is each of its
// groups.
//
// The data are observations: things (the tree's leaves) measured on
// features. A replicate of scale r draws floor(r m) of the m features with
// replacement (FeatureStream), takes the distances between the things over
// the drawn features, clusters them and notes which groups of the tree of
// the full data its own tree has. A replicate whose distances are not all
// finite numbers (a correlation with a thing constant over the drawn
// features) is left out: it has none of the groups, but still counts
// among the replicates of its scale. The counts are then fitted group by
// group (fit_multiscale). Every replicate is numbered within its scale
// and draws from its own stream, and the counts are sums of whole numbers:
// they are the same whatever the threads, and whatever processes share
// the replicates among them (ReplicateRange).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/merge_step.h"
#include "core/multiscale_fit.h"
#include "core/tree_groups.h"

namespace core {

struct BootstrapScale {
  double r;          // features drawn / features of the data
  std::size_t size;  // features drawn
  friend bool operator==(const BootstrapScale&, const BootstrapScale&) = default;
};

// The default scales: 0.5, 0.6, ..., 1.4, each computed as 0.5 + k 0.1.
std::vector<double> default_bootstrap_ratios();

// The scales of `ratios` on `feature_count` features: floor(m r) features
// each, a size met twice taken once, and r then the share it draws. When
// one size is left, the scale is 1 (m features), which fits BP but no AU.
// Throws std::invalid_argument for no ratio, a ratio that is not a finite
// number above 0, or one that draws no feature.
std::vector<BootstrapScale> bootstrap_scales(std::size_t feature_count, std::span<const double> ratios);

// What the replicates draw: from `feature_count` features, at each scale,
// from the streams of `seed`.
struct BootstrapPlan {
  std::size_t feature_count;
  std::vector<BootstrapScale> scales;
  std::uint64_t seed;
};

// Replicates first to last - 1 of every scale.
struct ReplicateRange {
  std::uint64_t first;
  std::uint64_t last;
};

// How often each group of the tree appeared, by scale.
struct ReplicateCounts {
  ReplicateCounts(std::size_t group_count, std::size_t scale_count)
      : groups(group_count), scales(scale_count), found(group_count * scale_count), left_out(scale_count) {}

  std::size_t groups;
  std::size_t scales;
  std::vector<std::uint32_t> found;     // found[g * scales + s]: replicates of scale s with group g
  std::vector<std::uint32_t> left_out;  // by scale: replicates whose distances were not all finite

  std::uint32_t at(std::size_t group, std::size_t scale) const { return found[group * scales + scale]; }
  // Adds the counts of other replicates of the same groups and scales.
  void add(const ReplicateCounts& other);
  friend bool operator==(const ReplicateCounts&, const ReplicateCounts&) = default;
};

// The distances between the things over the drawn features (each a
// feature's index, repeats allowed), into the condensed cells of SciPy's
// order; no features: every feature, in order. Called from several
// threads at once.
template <class Value>
using ReplicateDistances = std::function<void(std::span<const std::size_t> features, std::span<Value> cells)>;

// Asked on the calling thread after each of its replicates and through
// their merges, with the replicates done of all; false stops the count.
// Empty: never asked. A front end asks for its interrupts in it, at most
// every tenth of a second, as a run's MergeWatch does.
using ReplicateWatch = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// The count was stopped by its watch: the replicates have stopped on
// every thread.
struct BootstrapStopped : std::runtime_error {
  BootstrapStopped() : std::runtime_error("the bootstrap was stopped") {}
};

// Counts the groups of `groups` in the replicates `range` of every scale
// of `plan`, on at most `threads` threads (0: as many as the machine
// runs at once; front ends pass the CPUs the process may use). The
// replicates' cells are of type Value, the precision in which they are
// clustered. Throws what `distances` throws, and BootstrapStopped when
// `watch` says stop.
template <class Value>
ReplicateCounts count_replicates(const TreeGroups& groups, const BootstrapPlan& plan, ReplicateRange range,
                                 const ReplicateDistances<Value>& distances, unsigned threads,
                                 const ReplicateWatch& watch = {});

// The fit of every group from the counts of `replicates` replicates per
// scale: BP_r = found / replicates (a replicate left out counts as one
// without the group).
std::vector<MultiscaleFit> fit_groups(const ReplicateCounts& counts, std::span<const BootstrapScale> scales,
                                      std::uint64_t replicates);

// The full data's distances hold a cell that is not a finite number, so
// that there is no tree to find the support of: things `first` and
// `second` (from 1).
struct DistanceNotFinite : std::runtime_error {
  DistanceNotFinite(std::size_t first, std::size_t second)
      : std::runtime_error("the distance between two things is not a finite number"), first(first), second(second) {}
  std::size_t first;
  std::size_t second;
};

// The distances over every feature, into `cells` (thing_count things,
// condensed). Throws DistanceNotFinite.
template <class Value>
void full_data_cells(std::size_t thing_count, const ReplicateDistances<Value>& distances, std::span<Value> cells);

// The tree of the full data whose support the replicates count: the merges
// of its distances (over every feature, in the precision Value), on at
// most `threads` threads. Throws DistanceNotFinite.
template <class Value>
std::vector<MergeStep> full_data_tree(std::size_t thing_count, const ReplicateDistances<Value>& distances,
                                      unsigned threads = 0);

}  // namespace core
