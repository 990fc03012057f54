#include "distances.h"

#include <pybind11/numpy.h>

#include <optional>
#include <span>
#include <string>

#include "core/distances.h"
#include "core/metric_names.h"
#include "system/usable_cpus.h"

namespace py = pybind11;

namespace upgma_python {
namespace {

using Observations = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Into `out` (the caller's array, which the Python layer has checked to be
// a writable C-contiguous vector of the cells' type and count) or, when it
// is None, a new array.
template <class Value>
py::array_t<Value> cells_of(const Observations& rows, const core::DistanceMeasure& measure, unsigned threads,
                            const py::object& out) {
  const core::Observations observations{rows.data(), static_cast<std::size_t>(rows.shape(0)),
                                        static_cast<std::size_t>(rows.shape(1))};
  py::array_t<Value> cells = out.is_none() ? py::array_t<Value>(static_cast<py::ssize_t>(core::condensed_size(observations.rows)))
                                           : py::reinterpret_borrow<py::array_t<Value>>(out);
  if (static_cast<std::size_t>(cells.size()) != core::condensed_size(observations.rows)) {
    throw py::value_error("Output array has incorrect shape.");
  }
  Value* into = cells.mutable_data();
  {
    // `rows` and `cells` stay alive while the lock is released.
    const py::gil_scoped_release unlocked;
    const std::span<Value> span(into, static_cast<std::size_t>(cells.size()));
    core::condensed_distances<Value>(observations, measure, {}, span, os::threads_or_usable_cpus(threads));
  }
  return cells;
}

// The Python layer has checked the metric's name, p and out; X is 2-D.
py::array pdist(const Observations& rows, const std::string& metric, double p, bool single, unsigned threads,
                const py::object& out) {
  if (rows.ndim() != 2) throw py::value_error("A 2-dimensional array must be passed.");
  const std::optional<core::Metric> named = core::scipy_metric(metric);
  if (!named) throw py::value_error("Unknown Distance Metric: " + metric);
  const core::DistanceMeasure measure{*named, p};
  if (single) return cells_of<float>(rows, measure, threads, out);
  return cells_of<double>(rows, measure, threads, out);
}

}  // namespace

void add_distances(py::module_& module) {
  module.def("pdist", &pdist, py::arg("X"), py::arg("metric"), py::arg("p"), py::arg("single"), py::arg("threads"),
             py::arg("out"));
  module.def("metric_known", [](const std::string& name) { return core::scipy_metric(name).has_value(); });
}

}  // namespace upgma_python
