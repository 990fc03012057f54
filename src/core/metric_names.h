#pragma once
// The names the front ends give the distance metrics: SciPy's for pdist
// (the Python module, upgma-tree) and R's for dist() (the R package), so
// that a name means the same metric wherever it is typed.

#include <optional>
#include <string>
#include <string_view>

#include "core/distances.h"

namespace core {

// pdist's metric names and the short names SciPy takes for them
// ("cityblock" or "cblock", "euclidean" or "euclid", ...).
std::optional<Metric> scipy_metric(std::string_view name);

// dist()'s methods, written out ("euclidean", "maximum", "manhattan",
// "canberra", "binary", "minkowski"), and "bray" for vegan's Bray-Curtis.
std::optional<Metric> r_method(std::string_view name);

// The names scipy_metric takes, for a message that lists them.
std::string scipy_metric_names();

}  // namespace core
