/*
 * Turns a table and its settings into runs of the bootstrap core. From the settings it builds a
 * function that writes the condensed distances for a list of features, and the tree, the replicate
 * counts and the bare cells are all made through such a function. Each stage builds it anew, so
 * nothing is kept between calls. A whole run goes plan, tree, counts, fits, because the counts
 * need the tree's groups and the plan's scales.
 */
#include "core/bootstrap_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/metric_names.h"
#include "core/pairwise_correlation.h"

namespace core {
namespace {

void check_table(const ObservationTable& table) {
  if (table.things < 2) {
    throw std::invalid_argument("the bootstrap needs at least 2 things to cluster, not " +
                                std::to_string(table.things));
  }
  if (table.features < 2) {
    throw std::invalid_argument("the bootstrap needs at least 2 features to draw from, not " +
                                std::to_string(table.features));
  }
}

// The caller's distances in the precision of the run.
template <class Value>
ReplicateDistances<Value> given_distances(const ReplicateDistances<double>& given) {
  if constexpr (std::is_same_v<Value, double>) {
    return given;
  } else {
    // Holds its own copy of the caller's function. The distances arrive as doubles in a scratch
    // vector as long as the cells and are rounded on the copy, so two that differ only beyond
    // float's digits become a tie.
    return [given](std::span<const std::size_t> features, std::span<Value> cells) {
      std::vector<double> wide(cells.size());
      given(features, wide);
      std::copy(wide.begin(), wide.end(), cells.begin());
    };
  }
}

// The threads of a run: one when the caller's distances take part.
unsigned threads_of(const BootstrapSettings& settings) {
  return settings.distance == BootstrapDistance::given ? 1 : settings.threads;
}

template <class Value>
ReplicateDistances<Value> distances_of(const ObservationTable& table, const BootstrapSettings& settings) {
  if (settings.distance == BootstrapDistance::given) {
    // Tested before the wrapping: the single-precision wrapper is never empty itself, so a missing
    // function would show only at its first call.
    if (!settings.given) throw std::invalid_argument("no distances given");
    return given_distances<Value>(settings.given);
  }
  if (settings.distance == BootstrapDistance::metric) {
    // One thread a replicate: the replicates share the threads.
    return [observations = Observations{table.values, table.things, table.features}, measure = settings.metric](
               std::span<const std::size_t> features, std::span<Value> cells) {
      condensed_distances<Value>(observations, measure, features, cells, 1);
    };
  }
  const auto kind = settings.distance == BootstrapDistance::absolute_correlation ? CorrelationDistance::absolute
                                                                                 : CorrelationDistance::centred;
  // Built once and held by shared pointer, so copies of the returned function share one object; it
  // is const, as several threads may read it at once.
  auto correlation = std::make_shared<const PairwiseCorrelation>(table.values, table.things, table.features, kind);
  return [correlation](std::span<const std::size_t> features, std::span<Value> cells) {
    correlation->distances<Value>(features, cells);
  };
}

template <class Value>
std::vector<MergeStep> tree_in(const ObservationTable& table, const BootstrapSettings& settings) {
  return full_data_tree<Value>(table.things, distances_of<Value>(table, settings), threads_of(settings));
}

template <class Value>
ReplicateCounts counts_in(const ObservationTable& table, const BootstrapSettings& settings,
                          const std::vector<MergeStep>& tree, const BootstrapPlan& plan, ReplicateRange range) {
  // The tree has to be one of these same things: its merges are read against table.things.
  const TreeGroups groups(table.things, tree);
  return count_replicates<Value>(groups, plan, range, distances_of<Value>(table, settings), threads_of(settings),
                                 settings.watch);
}

}  // namespace

// The two correlation names are matched before SciPy's, which also has a "correlation": here it
// means the one over the features both things have. An unknown name leaves the settings as they
// were.
bool choose_named_distance(std::string_view name, BootstrapSettings& settings) {
  if (name == "correlation") {
    settings.distance = BootstrapDistance::correlation;
  } else if (name == "abscor") {
    settings.distance = BootstrapDistance::absolute_correlation;
  } else if (const std::optional<Metric> metric = scipy_metric(name)) {
    settings.distance = BootstrapDistance::metric;
    // Only the metric itself is set; the rest of the measure keeps what the caller put there.
    settings.metric.metric = *metric;
  } else {
    return false;
  }
  return true;
}

BootstrapPlan bootstrap_plan(const ObservationTable& table, const BootstrapSettings& settings) {
  check_table(table);
  return {table.features, bootstrap_scales(table.features, settings.ratios), settings.seed};
}

std::vector<MergeStep> bootstrap_tree(const ObservationTable& table, const BootstrapSettings& settings) {
  check_table(table);
  return settings.precision == Precision::single ? tree_in<float>(table, settings) : tree_in<double>(table, settings);
}

ReplicateCounts count_bootstrap_share(const ObservationTable& table, const BootstrapSettings& settings,
                                      const std::vector<MergeStep>& tree, const BootstrapPlan& plan,
                                      ReplicateRange range) {
  check_table(table);
  return settings.precision == Precision::single ? counts_in<float>(table, settings, tree, plan, range)
                                                 : counts_in<double>(table, settings, tree, plan, range);
}

// Value comes from the caller's span, and the precision in the settings is not read. The span
// needs a cell per pair: 4 things give 6, in the order 1-2, 1-3, 1-4, 2-3, 2-4, 3-4.
template <class Value>
void bootstrap_cells(const ObservationTable& table, const BootstrapSettings& settings, std::span<Value> cells) {
  check_table(table);
  full_data_cells<Value>(table.things, distances_of<Value>(table, settings), cells);
}

template void bootstrap_cells(const ObservationTable&, const BootstrapSettings&, std::span<float>);
template void bootstrap_cells(const ObservationTable&, const BootstrapSettings&, std::span<double>);

BootstrapRun run_bootstrap(const ObservationTable& table, const BootstrapSettings& settings) {
  if (settings.replicates < 1) throw std::invalid_argument("the bootstrap needs at least 1 replicate per scale");
  BootstrapPlan plan = bootstrap_plan(table, settings);
  std::vector<MergeStep> tree = bootstrap_tree(table, settings);
  ReplicateCounts counts = count_bootstrap_share(table, settings, tree, plan, {0, settings.replicates});
  std::vector<MultiscaleFit> fits = fit_groups(counts, plan.scales, settings.replicates);
  // The moves come last: the fits read the counts and the plan's scales, and the counts read the
  // tree.
  return {std::move(tree), std::move(plan), std::move(counts), std::move(fits)};
}

}  // namespace core
