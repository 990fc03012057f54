#pragma once
// A whole multiscale bootstrap on a table of observations, as every front
// end runs it: the tree of the full data, the counts of its groups in the
// replicates, and the fit of each group. A front end converts its table
// and its options to these plain values, and the result back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/bootstrap.h"
#include "core/distances.h"
#include "core/merge_step.h"
#include "core/precision.h"

namespace core {

// Things x features, row-major: values[t * features + f] is feature f of
// thing t; NaN where a value is missing. Read, never copied, during a run.
struct ObservationTable {
  const double* values;
  std::size_t things;
  std::size_t features;
};

// How the distances between things are taken.
enum class BootstrapDistance {
  correlation,           // 1 - r over the features both things have (pvclust's "correlation")
  absolute_correlation,  // 1 - |r| (pvclust's "abscor")
  metric,                // a metric of the distance library (BootstrapSettings::metric)
  given,                 // the caller's (BootstrapSettings::given), called on the calling thread
};

struct BootstrapSettings {
  BootstrapDistance distance = BootstrapDistance::correlation;
  DistanceMeasure metric;  // for BootstrapDistance::metric
  // For BootstrapDistance::given: a front end's own distances, such as an
  // R function's. Only ever called on the calling thread, one replicate at
  // a time, whatever `threads` says; what it throws ends the run.
  ReplicateDistances<double> given;
  std::vector<double> ratios = default_bootstrap_ratios();  // the scales asked for
  std::uint64_t replicates = 1000;                          // per scale
  std::uint64_t seed = 0;
  Precision precision = Precision::double_;  // of the cells the replicates are clustered in
  unsigned threads = 0;                       // the most to use; 0: as many as the machine has
  ReplicateWatch watch;                       // asked through the replicates (count_replicates)
};

// The distance named as Python and upgma-tree name it: "correlation" and
// "abscor" as pvclust takes them, else a metric of SciPy's names. False
// for no such name.
bool choose_named_distance(std::string_view name, BootstrapSettings& settings);

struct BootstrapRun {
  std::vector<MergeStep> tree;  // of the full data, as merged in the settings' precision
  BootstrapPlan plan;
  ReplicateCounts counts;
  std::vector<MultiscaleFit> fits;  // one per merge of `tree`
};

// Throws std::invalid_argument for fewer than 2 things or 2 features, no
// replicate, or scales bootstrap_scales refuses; DistanceNotFinite when the full
// data's distances hold a cell that is not a finite number; BootstrapStopped
// when the settings' watch says stop.
BootstrapRun run_bootstrap(const ObservationTable& table, const BootstrapSettings& settings);

// The plan of a run: the settings' scales on the table's features.
BootstrapPlan bootstrap_plan(const ObservationTable& table, const BootstrapSettings& settings);

// The counts of the groups of `tree` (the full data's, as run_bootstrap
// made it) in the replicates `range` of every scale of `plan`: a share of
// a run, for a process that runs some of the replicates.
ReplicateCounts count_bootstrap_share(const ObservationTable& table, const BootstrapSettings& settings,
                                      const std::vector<MergeStep>& tree, const BootstrapPlan& plan,
                                      ReplicateRange range);

// The tree of the full data alone.
std::vector<MergeStep> bootstrap_tree(const ObservationTable& table, const BootstrapSettings& settings);

// The distances of the full data that the tree is made of, into the
// condensed cells of SciPy's order, for a front end that makes the tree
// itself. Throws what bootstrap_tree throws.
template <class Value>
void bootstrap_cells(const ObservationTable& table, const BootstrapSettings& settings, std::span<Value> cells);

}  // namespace core
