/*
 * Carries the options of a bootstrap into the core and its results back as text.
 * bootstrap_settings comes first, and the same settings should go to bootstrap_distances, whose
 * cells the tree is built from, and to group_support, which counts that tree's groups in the
 * replicates, fits the counts and words them. Refusals that the core throws as exceptions leave
 * here as DataError with the path of the table in front.
 */
#include "tree/bootstrap_support.h"

#include <random>
#include <stdexcept>

#include "core/support_labels.h"
#include "io/support_table.h"
#include "tree/errors.h"

namespace tree {
namespace {

std::vector<double> chosen(const std::vector<core::MultiscaleFit>& fits, SupportLabel label) {
  std::vector<double> p;
  for (const core::MultiscaleFit& fit : fits) {
    // Every label but au and bp gives si, none included, so the caller must test for none first.
    p.push_back(label == SupportLabel::au ? fit.p.au : label == SupportLabel::bp ? fit.p.bp : fit.p.si);
  }
  return p;
}

}  // namespace

core::BootstrapSettings bootstrap_settings(const Options& options, std::ostream& notes) {
  core::BootstrapSettings settings;
  core::choose_named_distance(options.metric, settings);  // the options took only names it knows
  // Set after the named distance, so that a given p stands whatever the name chose.
  if (options.p) settings.metric.p = *options.p;
  if (options.scales) settings.ratios = *options.scales;
  settings.replicates = options.bootstrap.value_or(0);
  if (options.seed) {
    settings.seed = *options.seed;
  } else {
    std::random_device device;
    // A draw gives 32 bits, so two are joined: one fills the high half of the seed, the other the
    // low half.
    settings.seed = (std::uint64_t{device()} << 32) ^ device();
    notes << "upgma-tree: note: the replicates are drawn with --seed " << settings.seed << "\n";
  }
  settings.precision = options.precision.value_or(core::Precision::double_);
  settings.threads = options.threads;
  return settings;
}

core::ObservationTable core_table(const io::ObservationTable& table) {
  return {table.values.data(), table.rows, table.columns};
}

template <class Value>
std::vector<Value> bootstrap_distances(const std::string& path, const io::ObservationTable& table,
                                       const core::BootstrapSettings& settings) {
  // One cell for each pair of rows: 4 rows give 4 * 3 / 2 = 6. With no rows the unsigned rows - 1
  // wraps, but the product is still 0.
  std::vector<Value> cells(table.rows * (table.rows - 1) / 2);
  try {
    core::bootstrap_plan(core_table(table), settings);  // refuses scales that draw no column before the work
    core::bootstrap_cells<Value>(core_table(table), settings, cells);
  } catch (const core::DistanceNotFinite& refusal) {
    throw DataError{path + ": the distance between rows " + std::to_string(refusal.first) + " and " +
                    std::to_string(refusal.second) +
                    " is not a finite number: with correlation a row is constant over the columns"};
  } catch (const std::invalid_argument& refusal) {
    throw DataError{path + ": " + refusal.what()};
  }
  return cells;
}

// The template's body is in this source file, so other sources can link only to the float and
// double versions made here.
template std::vector<float> bootstrap_distances(const std::string&, const io::ObservationTable&,
                                                const core::BootstrapSettings&);
template std::vector<double> bootstrap_distances(const std::string&, const io::ObservationTable&,
                                                 const core::BootstrapSettings&);

GroupSupport group_support(const Options& options, const io::ObservationTable& table,
                           core::BootstrapSettings settings, const core::MergeTree& tree, ProgressBar* bar) {
  if (bar != nullptr) {
    bar->begin("bootstrap", "replicates");
    // settings is this function's own copy, so the caller's never holds this watch. The lambda
    // keeps the bare pointer, and the bar must live until the counting ends.
    settings.watch = [bar](std::uint64_t done, std::uint64_t total) {
      bar->show(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
      return true;
    };
  }
  const core::ObservationTable observations = core_table(table);
  // An empty start, replaced below: declared outside the try so that the fit can use the counts
  // after it.
  core::ReplicateCounts counts(0, 0);
  core::BootstrapPlan plan;
  try {
    plan = core::bootstrap_plan(observations, settings);
    // The range {0, replicates} asks for the whole bootstrap as a single share. The fit below must
    // get the scales of this same plan.
    counts = core::count_bootstrap_share(observations, settings, tree.merges(), plan, {0, settings.replicates});
  } catch (const std::invalid_argument& refusal) {
    throw DataError{options.matrix_path + ": " + refusal.what()};
  }
  if (bar != nullptr) bar->clear();
  const std::vector<core::MultiscaleFit> fits = core::fit_groups(counts, plan.scales, settings.replicates);
  GroupSupport support;
  // For none the labels stay empty, but the table is still written, from all the fits.
  if (options.support != SupportLabel::none) support.node_labels = core::percent_labels(chosen(fits, options.support));
  support.table = io::support_text(tree.merges(), fits);
  return support;
}

}  // namespace tree
