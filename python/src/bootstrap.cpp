#include "bootstrap.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/bootstrap_run.h"
#include "core/metric_names.h"
#include "core/support_labels.h"
#include "system/usable_cpus.h"

namespace py = pybind11;

namespace upgma_python {
namespace {

using Observations = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Merges = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// The observations as the core reads them: the rows are the things.
core::ObservationTable table_of(const Observations& observations) {
  if (observations.ndim() != 2) {
    throw py::value_error("X must be a 2-D array of observations, one a row, not of " +
                          std::to_string(observations.ndim()) + " dimensions");
  }
  return {observations.data(), static_cast<std::size_t>(observations.shape(0)),
          static_cast<std::size_t>(observations.shape(1))};
}

// "correlation": 1 - r over the features both rows have, NaN where a
// value is missing, as pvclust takes it; "abscor": 1 - |r|; any other of
// pdist's metrics as SciPy computes it.
core::BootstrapSettings settings_of(const std::string& metric, const std::vector<double>& ratios, std::uint64_t seed,
                                    const std::string& precision, unsigned threads) {
  core::BootstrapSettings settings;
  if (!core::choose_named_distance(metric, settings)) {
    throw py::value_error("metric must be 'correlation', 'abscor' or one of pdist's metrics (" +
                          core::scipy_metric_names() + "), not '" + metric + "'");
  }
  settings.ratios = ratios;
  settings.seed = seed;
  settings.precision = precision == "single" ? core::Precision::single : core::Precision::double_;
  settings.threads = os::threads_or_usable_cpus(threads);
  return settings;
}

// Asked through the replicates with the lock released: at most every
// tenth of a second it lets Python run its signal handlers. A Ctrl-C's
// KeyboardInterrupt stops the replicates and is left set, to be raised
// once they have stopped. On a worker's thread that is not the main one
// Python runs no handler, and the replicates run to their end.
core::ReplicateWatch interrupt_watch() {
  using Clock = std::chrono::steady_clock;
  return [next = Clock::now()](std::uint64_t, std::uint64_t) mutable {
    const Clock::time_point now = Clock::now();
    if (now < next) return true;
    next = now + std::chrono::milliseconds(100);
    const py::gil_scoped_acquire locked;
    return PyErr_CheckSignals() == 0;
  };
}

std::vector<core::MergeStep> steps_of(const Merges& merges) {
  if (merges.ndim() != 2 || merges.shape(1) != 2) throw py::value_error("merges must be (n - 1, 2) labels");
  std::vector<core::MergeStep> steps;
  for (py::ssize_t m = 0; m < merges.shape(0); ++m) {
    steps.push_back({merges.at(m, 0), merges.at(m, 1), 0, static_cast<std::int32_t>(m + 1), 0.0});
  }
  return steps;
}

// The core's refusals as Python's: rows are counted from 0.
template <class Work>
auto refusals_as_value_errors(const Work& work) {
  try {
    return work();
  } catch (const core::DistanceNotFinite& refusal) {
    throw py::value_error("the distance between rows " + std::to_string(refusal.first - 1) + " and " +
                          std::to_string(refusal.second - 1) +
                          " of X is not a number: with 'correlation' a row is constant over the features both "
                          "have, or they have fewer than 2 features in common");
  } catch (const std::invalid_argument& refusal) {
    throw py::value_error(refusal.what());
  }
}

// The full data's tree: its merges as (keep, drop, size, value) rows, and
// the scales (r and the features drawn) that the settings give.
py::tuple bootstrap_tree(const Observations& observations, const std::string& metric,
                         const std::vector<double>& ratios, const std::string& precision, unsigned threads) {
  const core::ObservationTable table = table_of(observations);
  const core::BootstrapSettings settings = settings_of(metric, ratios, 0, precision, threads);
  std::vector<core::MergeStep> tree;
  core::BootstrapPlan plan;
  {
    const py::gil_scoped_release unlocked;
    refusals_as_value_errors([&] {
      plan = core::bootstrap_plan(table, settings);
      tree = core::bootstrap_tree(table, settings);
      return 0;
    });
  }
  py::array_t<std::int32_t> labels({static_cast<py::ssize_t>(tree.size()), py::ssize_t{3}});
  py::array_t<double> values(static_cast<py::ssize_t>(tree.size()));
  for (std::size_t m = 0; m < tree.size(); ++m) {
    const auto row = static_cast<py::ssize_t>(m);
    labels.mutable_at(row, 0) = tree[m].keep_label;
    labels.mutable_at(row, 1) = tree[m].drop_label;
    labels.mutable_at(row, 2) = tree[m].new_size;
    values.mutable_at(row) = tree[m].merge_value;
  }
  std::vector<double> r;
  std::vector<std::size_t> sizes;
  for (const core::BootstrapScale& scale : plan.scales) {
    r.push_back(scale.r);
    sizes.push_back(scale.size);
  }
  return py::make_tuple(labels, values, r, sizes);
}

// The counts of the groups of `merges` in replicates first to last - 1 of
// every scale: (groups, scales) and the replicates left out by scale.
py::tuple bootstrap_counts(const Observations& observations, const std::string& metric,
                           const std::vector<double>& ratios, std::uint64_t seed, const std::string& precision,
                           unsigned threads, const Merges& merges, std::uint64_t first, std::uint64_t last) {
  const core::ObservationTable table = table_of(observations);
  core::BootstrapSettings settings = settings_of(metric, ratios, seed, precision, threads);
  settings.watch = interrupt_watch();
  const std::vector<core::MergeStep> tree = steps_of(merges);
  if (tree.size() + 1 != table.things) throw py::value_error("merges of another number of things than X's rows");
  std::optional<core::ReplicateCounts> counts;
  {
    const py::gil_scoped_release unlocked;
    try {
      refusals_as_value_errors([&] {
        const core::BootstrapPlan plan = core::bootstrap_plan(table, settings);
        counts.emplace(core::count_bootstrap_share(table, settings, tree, plan, {first, last}));
        return 0;
      });
    } catch (const core::BootstrapStopped&) {
    }
  }
  if (!counts) throw py::error_already_set();
  py::array_t<std::uint32_t> found({static_cast<py::ssize_t>(counts->groups), static_cast<py::ssize_t>(counts->scales)});
  std::copy(counts->found.begin(), counts->found.end(), found.mutable_data());
  py::array_t<std::uint32_t> left_out(static_cast<py::ssize_t>(counts->scales));
  std::copy(counts->left_out.begin(), counts->left_out.end(), left_out.mutable_data());
  return py::make_tuple(found, left_out);
}

// The fit of every group from the counts of `replicates` replicates a
// scale: a dict of arrays, one entry per group.
py::dict bootstrap_fit(const py::array_t<std::uint32_t, py::array::c_style | py::array::forcecast>& found,
                       const std::vector<double>& r, const std::vector<std::size_t>& sizes,
                       std::uint64_t replicates) {
  if (found.ndim() != 2 || static_cast<std::size_t>(found.shape(1)) != r.size() || r.size() != sizes.size()) {
    throw py::value_error("counts of other scales than those given");
  }
  if (replicates < 1) throw py::value_error("the fit needs at least 1 replicate a scale");
  core::ReplicateCounts counts(static_cast<std::size_t>(found.shape(0)), r.size());
  std::copy(found.data(), found.data() + found.size(), counts.found.begin());
  std::vector<core::BootstrapScale> scales;
  for (std::size_t s = 0; s < r.size(); ++s) scales.push_back({r[s], sizes[s]});
  const std::vector<core::MultiscaleFit> fits = core::fit_groups(counts, scales, replicates);
  const auto groups = static_cast<py::ssize_t>(fits.size());
  std::vector<py::array_t<double>> columns(10, py::array_t<double>(groups));
  const char* const names[] = {"au", "bp", "si", "se_au", "se_bp", "se_si", "v", "c", "pchi", "rss"};
  for (auto& column : columns) column = py::array_t<double>(groups);
  py::array_t<bool> fitted(groups);
  for (py::ssize_t g = 0; g < groups; ++g) {
    const core::MultiscaleFit& fit = fits[static_cast<std::size_t>(g)];
    const double values[] = {fit.p.au, fit.p.bp, fit.p.si, fit.se.au, fit.se.bp, fit.se.si, fit.v, fit.c, fit.pchi,
                             fit.rss};
    for (std::size_t k = 0; k < columns.size(); ++k) columns[k].mutable_at(g) = values[k];
    fitted.mutable_at(g) = fit.fitted;
  }
  py::dict fit;
  for (std::size_t k = 0; k < columns.size(); ++k) fit[names[k]] = columns[k];
  fit["fitted"] = fitted;
  return fit;
}

}  // namespace

void add_bootstrap_functions(py::module_& module) {
  module.def(
      "percent_labels", [](const std::vector<double>& p_values) { return core::percent_labels(p_values); },
      py::arg("p_values"));
  module.def("bootstrap_tree", &bootstrap_tree, py::arg("observations"), py::arg("metric"), py::arg("ratios"),
             py::arg("precision"), py::arg("threads"));
  module.def("bootstrap_counts", &bootstrap_counts, py::arg("observations"), py::arg("metric"), py::arg("ratios"),
             py::arg("seed"), py::arg("precision"), py::arg("threads"), py::arg("merges"), py::arg("first"),
             py::arg("last"));
  module.def("bootstrap_fit", &bootstrap_fit, py::arg("found"), py::arg("r"), py::arg("sizes"),
             py::arg("replicates"));
}

}  // namespace upgma_python
