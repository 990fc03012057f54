/*
 * Counts how often the groups of a full-data tree come back in trees built from resampled
 * features, and turns those counts into fits. count_replicates hands out replicate numbers from
 * one atomic counter; for each number a thread draws features, measures distances, clusters them
 * and marks the groups that reappear. Each thread writes only to its own working memory, so the
 * counts need no lock and are summed after the threads have finished. fit_groups then divides the
 * sums by the replicates per scale. The full-data functions put their distances through the same
 * clustering call but refuse a non-finite cell, where a replicate is merely left out.
 */
#include "core/bootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "core/fan_out.h"
#include "core/feature_draws.h"
#include "core/run.h"

namespace core {
namespace {

// What one part of the replicates works in: the drawn features, the cells,
// the walk through a replicate's merges and the part's own counts.
template <class Value>
struct PartMemory {
  // Sized once for the whole count, so replicates reuse the buffers. `cells` holds one value per
  // unordered pair: 5 things need 5 * 4 / 2 = 10.
  PartMemory(const TreeGroups& groups, std::size_t scale_count, std::size_t most_features)
      : features(most_features),
        cells(groups.thing_count() * (groups.thing_count() - 1) / 2),
        walk(groups.thing_count()),
        counts(groups.group_count(), scale_count),
        found(groups.group_count()) {}

  std::vector<std::size_t> features;
  std::vector<Value> cells;
  GroupWalk walk;
  ReplicateCounts counts;
  std::vector<std::uint32_t> found;  // by group, for one scale at a time
};

// The run's merges of finite distances, in the caller's cells.
template <class Value>
RunOutcome cluster_cells(std::span<Value> cells, std::size_t things, unsigned threads, MergeWatch watch = {}) {
  RunSettings settings;
  settings.threads = threads;
  settings.watch = std::move(watch);
  return run_clustering<Value>(CondensedSpan<Value>{cells, things}, settings);
}

template <class Value>
bool all_finite(std::span<const Value> cells) {
  // A finite cell minus itself is 0, while an infinity or NaN gives NaN, which equals nothing. The
  // test depends on IEEE arithmetic; a build that assumes finite math could fold it away.
  unsigned not_finite = 0;
  for (const Value cell : cells) not_finite |= static_cast<unsigned>(!(cell - cell == Value{0}));
  return not_finite == 0;
}

// `watch` is asked through the replicate's merges; a replicate it stops
// throws BootstrapStopped.
template <class Value>
void run_replicate(const TreeGroups& groups, const BootstrapScale& scale, std::size_t scale_index,
                   std::uint64_t replicate, std::uint64_t seed, std::size_t feature_count,
                   const ReplicateDistances<Value>& distances, PartMemory<Value>& memory, const MergeWatch& watch) {
  // The buffer fits the largest scale, so it is cut to this scale's size; the length of the span
  // tells the distances how many features were drawn.
  const std::span<std::size_t> features(memory.features.data(), scale.size);
  draw_features(seed, scale_index, replicate, feature_count, features);
  distances(features, memory.cells);
  if (!all_finite(std::span<const Value>(memory.cells))) {
    ++memory.counts.left_out[scale_index];
    return;
  }
  // One thread per clustering, because the replicates themselves are already spread over the
  // threads.
  const RunOutcome run = cluster_cells(std::span<Value>(memory.cells), groups.thing_count(), 1, watch);
  if (run.stopped) throw BootstrapStopped();
  // The marks still hold the previous replicate's groups and must be cleared before this one is
  // counted.
  std::fill(memory.found.begin(), memory.found.end(), 0);
  groups.count_shared(run.steps, memory.walk, memory.found);
  for (std::size_t g = 0; g < groups.group_count(); ++g) {
    memory.counts.found[g * memory.counts.scales + scale_index] += memory.found[g];
  }
}

// Replicates a thread takes at a time: enough that taking them costs
// nothing beside their work, few enough that the threads end together.
constexpr std::uint64_t replicates_per_take = 4;

}  // namespace

std::vector<double> default_bootstrap_ratios() {
  std::vector<double> ratios;
  // Each ratio is computed from k afresh, so rounding errors do not pile up from one step to the
  // next.
  for (int k = 0; k < 10; ++k) ratios.push_back(0.5 + k * 0.1);
  return ratios;
}

std::vector<BootstrapScale> bootstrap_scales(std::size_t feature_count, std::span<const double> ratios) {
  if (ratios.empty()) throw std::invalid_argument("the bootstrap needs at least one scale");
  const auto m = static_cast<double>(feature_count);
  std::vector<BootstrapScale> scales;
  for (const double r : ratios) {
    // The finiteness test is needed for NaN too, since `r <= 0` is false for it.
    if (!std::isfinite(r) || r <= 0) {
      throw std::invalid_argument("a scale must be a finite number above 0, not " + std::to_string(r));
    }
    const double size = std::floor(m * r);
    if (size < 1) {
      throw std::invalid_argument("the scale " + std::to_string(r) + " draws no feature of " +
                                  std::to_string(feature_count));
    }
    const auto drawn = static_cast<std::size_t>(size);
    // On 5 features the ratios 0.6 and 0.7 both draw 3, so the second is dropped. The stored r is
    // the share really drawn: 0.5 draws 2 of 5 and is kept as 0.4.
    const bool seen = std::any_of(scales.begin(), scales.end(), [&](const BootstrapScale& s) { return s.size == drawn; });
    if (!seen) scales.push_back({size / m, drawn});
  }
  if (scales.size() == 1) scales.front() = {1.0, feature_count};
  return scales;
}

void ReplicateCounts::add(const ReplicateCounts& other) {
  // Comparing the lengths of `found` would not be enough: 2 groups by 6 scales and 3 groups by 4
  // scales both fill 12 cells, with different meanings.
  if (other.groups != groups || other.scales != scales) {
    throw std::invalid_argument("counts of other groups or scales cannot be added");
  }
  for (std::size_t k = 0; k < found.size(); ++k) found[k] += other.found[k];
  for (std::size_t s = 0; s < scales; ++s) left_out[s] += other.left_out[s];
}

template <class Value>
ReplicateCounts count_replicates(const TreeGroups& groups, const BootstrapPlan& plan, ReplicateRange range,
                                 const ReplicateDistances<Value>& distances, unsigned threads,
                                 const ReplicateWatch& watch) {
  const std::vector<BootstrapScale>& scales = plan.scales;
  ReplicateCounts total(groups.group_count(), scales.size());
  // Returning here also keeps the unsigned subtraction below from wrapping and `per_scale` from
  // being a zero divisor.
  if (range.last <= range.first || scales.empty() || groups.thing_count() < 2) return total;
  std::size_t most_features = 0;
  for (const BootstrapScale& scale : scales) most_features = std::max(most_features, scale.size);

  const std::uint64_t per_scale = range.last - range.first;
  const std::uint64_t replicates = per_scale * scales.size();
  // The replicates are taken scale by scale, a few at a time, by whichever
  // thread is free; each thread adds up its own counts, and sums of whole
  // numbers do not depend on which thread added which.
  const auto members = static_cast<unsigned>(
      std::min<std::uint64_t>(threads_to_use(threads), (replicates + replicates_per_take - 1) / replicates_per_take));
  std::vector<std::unique_ptr<PartMemory<Value>>> memory(members);
  std::atomic<std::uint64_t> next{0};
  // Used for progress only; no other data is read on the strength of it, so relaxed ordering is
  // enough.
  std::atomic<std::uint64_t> done{0};
  // Member 0 runs on the calling thread, the one a front end may ask for
  // its interrupts on: it alone asks the watch.
  const auto keep_on = [&] { return !watch || watch(done.load(std::memory_order_relaxed), replicates); };
  MergeWatch merges_watch;
  const MergeWatch no_watch;
  // Lets a stop take effect in the middle of a long clustering; the merge numbers are ignored and
  // replicates are reported instead.
  if (watch) merges_watch = [&](std::int32_t, std::int32_t) { return keep_on(); };
  fan_out(members, [&](unsigned member) {
    try {
      // Built inside the try block, so that a failed allocation also stops the other members.
      memory[member] = std::make_unique<PartMemory<Value>>(groups, scales.size(), most_features);
      const MergeWatch& asked = member == 0 ? merges_watch : no_watch;
      for (std::uint64_t first; (first = next.fetch_add(replicates_per_take)) < replicates;) {
        for (std::uint64_t k = first; k < std::min(replicates, first + replicates_per_take); ++k) {
          // With 100 replicates per scale, k = 250 is scale 2, replicate range.first + 50. Adding
          // range.first makes separate ranges use separate replicate numbers.
          const std::size_t s = static_cast<std::size_t>(k / per_scale);
          run_replicate(groups, scales[s], s, range.first + k % per_scale, plan.seed, plan.feature_count,
                        distances, *memory[member], asked);
          done.fetch_add(1, std::memory_order_relaxed);
          if (member == 0 && !keep_on()) throw BootstrapStopped();
        }
      }
    } catch (...) {
      // The counter is only looked at between takes, so another member still finishes the
      // replicates it has already taken, at most four.
      next = replicates;  // the others stop too
      throw;
    }
  });
  for (const auto& part : memory) total.add(part->counts);
  return total;
}

std::vector<MultiscaleFit> fit_groups(const ReplicateCounts& counts, std::span<const BootstrapScale> scales,
                                      std::uint64_t replicates) {
  if (counts.scales != scales.size()) throw std::invalid_argument("counts of other scales than those given");
  // `replicates` is the number per scale, not the total over the scales; for counts added from
  // several ranges it is the sum of their widths.
  std::vector<double> ratios, drawn(scales.size(), static_cast<double>(replicates)), bp(scales.size());
  for (const BootstrapScale& scale : scales) ratios.push_back(scale.r);
  std::vector<MultiscaleFit> fits;
  fits.reserve(counts.groups);
  for (std::size_t g = 0; g < counts.groups; ++g) {
    for (std::size_t s = 0; s < scales.size(); ++s) {
      // 30 finds in 100 replicates give 0.3. Left-out replicates stay in the divisor.
      bp[s] = static_cast<double>(counts.at(g, s)) / static_cast<double>(replicates);
    }
    fits.push_back(fit_multiscale(bp, ratios, drawn));
  }
  return fits;
}

template <class Value>
void full_data_cells(std::size_t thing_count, const ReplicateDistances<Value>& distances, std::span<Value> cells) {
  distances({}, cells);
  // `cell` runs along with the pairs in condensed order: for 4 things, cells 0 to 2 are (1,2),
  // (1,3), (1,4) and cell 3 is (2,3). The first bad pair in that order is the one reported.
  std::size_t cell = 0;
  for (std::size_t first = 1; first < thing_count; ++first) {
    for (std::size_t second = first + 1; second <= thing_count; ++second, ++cell) {
      if (!(cells[cell] - cells[cell] == Value{0})) throw DistanceNotFinite(first, second);
    }
  }
}

template <class Value>
std::vector<MergeStep> full_data_tree(std::size_t thing_count, const ReplicateDistances<Value>& distances,
                                      unsigned threads) {
  std::vector<Value> cells(thing_count * (thing_count - 1) / 2);
  full_data_cells<Value>(thing_count, distances, cells);
  // No watch is passed, so this clustering cannot be interrupted through one.
  return cluster_cells(std::span<Value>(cells), thing_count, threads).steps;
}

// The template bodies are visible only in this source file, so a further cell type needs its own
// instantiations here to link.
template ReplicateCounts count_replicates(const TreeGroups&, const BootstrapPlan&, ReplicateRange,
                                          const ReplicateDistances<float>&, unsigned, const ReplicateWatch&);
template ReplicateCounts count_replicates(const TreeGroups&, const BootstrapPlan&, ReplicateRange,
                                          const ReplicateDistances<double>&, unsigned, const ReplicateWatch&);
template void full_data_cells(std::size_t, const ReplicateDistances<float>&, std::span<float>);
template void full_data_cells(std::size_t, const ReplicateDistances<double>&, std::span<double>);
template std::vector<MergeStep> full_data_tree(std::size_t, const ReplicateDistances<float>&, unsigned);
template std::vector<MergeStep> full_data_tree(std::size_t, const ReplicateDistances<double>&, unsigned);

}  // namespace core
