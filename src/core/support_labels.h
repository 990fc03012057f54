#pragma once
// The support of a tree's groups as the labels of their nodes.

#include <span>
#include <string>
#include <vector>

namespace core {

// Each p-value in percent, rounded to a whole number ("95"), as pvclust's
// plot writes them: halves to even, as Python's round() takes them. A
// value that is not a finite number gives an empty label, which a tree
// writes as no label.
std::vector<std::string> percent_labels(std::span<const double> p_values);

}  // namespace core
