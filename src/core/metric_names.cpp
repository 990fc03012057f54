/*
 * Turns typed metric names into Metric values by scanning one of two fixed tables, one for SciPy's
 * names and one for R's. The tables stay apart because the same word can mean another metric in
 * each: "canberra" is Metric::canberra in the first and Metric::r_canberra in the second. Both
 * lookups go through one template, and the list of names for messages is read from the head of the
 * SciPy table.
 */
#include "core/metric_names.h"

#include <array>

namespace core {
namespace {

// The views point at string literals, which live as long as the program, so the tables can be
// constexpr.
struct MetricName {
  std::string_view name;
  Metric metric;
};

// The canonical name of each metric first, then its other names.
constexpr std::array scipy_names{
    MetricName{"braycurtis", Metric::braycurtis},   MetricName{"canberra", Metric::canberra},
    MetricName{"chebyshev", Metric::chebyshev},     MetricName{"cityblock", Metric::cityblock},
    MetricName{"correlation", Metric::correlation}, MetricName{"cosine", Metric::cosine},
    MetricName{"euclidean", Metric::euclidean},     MetricName{"hamming", Metric::hamming},
    MetricName{"jaccard", Metric::jaccard},         MetricName{"minkowski", Metric::minkowski},
    MetricName{"sqeuclidean", Metric::sqeuclidean},
    // SciPy's other names.
    MetricName{"chebychev", Metric::chebyshev},     MetricName{"cheby", Metric::chebyshev},
    MetricName{"cheb", Metric::chebyshev},          MetricName{"ch", Metric::chebyshev},
    MetricName{"cblock", Metric::cityblock},        MetricName{"cb", Metric::cityblock},
    MetricName{"c", Metric::cityblock},             MetricName{"co", Metric::correlation},
    MetricName{"cos", Metric::cosine},              MetricName{"euclid", Metric::euclidean},
    MetricName{"eu", Metric::euclidean},            MetricName{"e", Metric::euclidean},
    MetricName{"matching", Metric::hamming},        MetricName{"hamm", Metric::hamming},
    MetricName{"ha", Metric::hamming},              MetricName{"h", Metric::hamming},
    MetricName{"jacc", Metric::jaccard},            MetricName{"ja", Metric::jaccard},
    MetricName{"j", Metric::jaccard},               MetricName{"mi", Metric::minkowski},
    MetricName{"m", Metric::minkowski},             MetricName{"pnorm", Metric::minkowski},
    MetricName{"sqe", Metric::sqeuclidean},         MetricName{"sqeuclid", Metric::sqeuclidean},
};
// Counts the leading entries, "braycurtis" to "sqeuclidean". A new canonical name goes before the
// short names and raises this count, or the printed list would miss one.
constexpr std::size_t canonical_scipy_names = 11;

constexpr std::array r_names{
    MetricName{"euclidean", Metric::r_euclidean}, MetricName{"maximum", Metric::r_maximum},
    MetricName{"manhattan", Metric::r_manhattan}, MetricName{"canberra", Metric::r_canberra},
    MetricName{"binary", Metric::r_binary},       MetricName{"minkowski", Metric::r_minkowski},
    MetricName{"bray", Metric::vegan_bray},
};

// The match is exact and case-sensitive: "euclid" is found among SciPy's names, "Euclid" and
// "eucl" give nullopt.
template <std::size_t N>
std::optional<Metric> find(const std::array<MetricName, N>& names, std::string_view name) {
  for (const MetricName& entry : names) {
    if (entry.name == name) return entry.metric;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Metric> scipy_metric(std::string_view name) { return find(scipy_names, name); }

std::optional<Metric> r_method(std::string_view name) { return find(r_names, name); }

std::string scipy_metric_names() {
  std::string names;
  // Stops before the short names, which scipy_metric takes but this text leaves out.
  for (std::size_t i = 0; i < canonical_scipy_names; ++i) {
    if (i > 0) names += ", ";
    names += scipy_names[i].name;
  }
  return names;
}

}  // namespace core
