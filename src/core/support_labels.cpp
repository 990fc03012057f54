#include "core/support_labels.h"

#include <cmath>

namespace core {

std::vector<std::string> percent_labels(std::span<const double> p_values) {
  std::vector<std::string> labels;
  labels.reserve(p_values.size());
  for (const double p : p_values) {
    // The default rounding of the environment, to nearest, halves to even.
    const double percent = std::nearbyint(100.0 * p);
    labels.push_back(std::isfinite(percent) ? std::to_string(static_cast<long long>(percent)) : std::string());
  }
  return labels;
}

}  // namespace core
